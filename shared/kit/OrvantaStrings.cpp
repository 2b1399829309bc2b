/*
 * Composes the kit's user-visible texts in English or Korean, inserting the application's name
 * into the move prompt's title and failure message.
 */
#include "shared/kit/OrvantaStrings.h"

OrvantaStrings OrvantaStrings::english(std::string_view appName) {
    const std::string name(appName);
    // Values match the fields by position; as all are strings, a swapped pair would still compile
    // and show the wrong text.
    return {
        "Unable to Check for Updates",
        "This is a local development build or ReleaseChannelURL is not configured yet.",
        "OK",
        "Update will finish installing once active tasks complete.",
        "Move " + name + " to its installed location?",
        "Running from its installed location ensures automatic updates and Open at Login work reliably.",
        "Move Now",
        "Not Now",
        "Do not ask again",
        "Could Not Move Application",
        "Please move the " + name + " folder to its installed location yourself in your file manager.",
    };
}

// The fallback when a configuration is given no strings. "을(를)" shows both particle forms because
// the right one depends on the name's last sound.
OrvantaStrings OrvantaStrings::korean(std::string_view appName) {
    const std::string name(appName);
    return {
        "업데이트를 확인할 수 없습니다",
        "개발 빌드이거나 업데이트 피드(ReleaseChannelURL)가 아직 설정되지 않았습니다.",
        "확인",
        "진행 중인 작업이 완료된 후 업데이트가 적용됩니다.",
        name + "을(를) 설치 위치로 이동할까요?",
        "설치 위치에서 실행해야 자동 업데이트와 로그인 시 자동 실행이 정상 동작합니다.",
        "지금 이동",
        "나중에",
        "다시 묻지 않기",
        "설치 위치로 이동하지 못했습니다",
        "파일 관리자에서 " + name + " 폴더를 직접 설치 위치로 옮겨 주세요.",
    };
}
