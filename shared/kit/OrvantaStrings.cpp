#include "shared/kit/OrvantaStrings.h"

OrvantaStrings OrvantaStrings::english(std::string_view appName) {
    const std::string name(appName);
    return {
        "Unable to Check for Updates",
        "This is a local development build or ReleaseChannelURL is not configured yet.",
        "OK",
        "Update will finish installing once active tasks complete.",
        "Move " + name + " to the Applications folder?",
        "Running from /Applications ensures automatic updates and Launch at Login work reliably.",
        "Move to Applications",
        "Not Now",
        "Do not ask again",
        "Could Not Move Application",
        "Please drag " + name + ".app into /Applications manually in Finder.",
    };
}

OrvantaStrings OrvantaStrings::korean(std::string_view appName) {
    const std::string name(appName);
    return {
        "업데이트를 확인할 수 없습니다",
        "개발 빌드이거나 업데이트 피드(ReleaseChannelURL)가 아직 설정되지 않았습니다.",
        "확인",
        "진행 중인 작업이 완료된 후 업데이트가 적용됩니다.",
        name + "을(를) 응용 프로그램 폴더로 이동할까요?",
        "응용 프로그램(/Applications) 폴더에서 실행해야 자동 업데이트와 로그인 시 자동 실행이 정상 "
        "동작합니다.",
        "응용 프로그램 폴더로 이동",
        "나중에",
        "다시 묻지 않기",
        "응용 프로그램 폴더로 이동하지 못했습니다",
        "Finder에서 " + name + ".app을 직접 /Applications 폴더로 드래그해 주세요.",
    };
}
