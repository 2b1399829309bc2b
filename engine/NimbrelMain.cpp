#include "engine/ProgramEntry.h"
#include "engine/tray/TrayFrontend.h"

#include <QApplication>

int main(int argc, char** argv) {
    EngineProgramParts parts;
    parts.makeApplication = [](int& count, char** arguments) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QApplication>(count, arguments);
    };
    parts.makeTray = [](TrayCore& core) -> std::unique_ptr<TrayView> {
        return std::make_unique<TrayFrontend>(core);
    };
    return programEntry(argc, argv, parts);
}
