// A program that links one library and uses none of it: its link line is that library's closure.
int main() {
    return 0;
}
