#include "shared/kit/SharedOrvantaConfig.h"

#include "shared/kit/AppBundle.h"

#include <string>
#include <vector>

namespace {

constexpr const char* engineIdentifier = "com.nimbrel.studio";
constexpr const char* studioIdentifier = "com.nimbrel.studio.ui";

void appendUnique(std::vector<std::string>& list, std::string entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) {
        list.push_back(std::move(entry));
    }
}

} // namespace

OrvantaStrings localizedOrvantaStrings(std::string_view appName, AppLanguage language) {
    const std::string name(appName);
    if (language == AppLanguage::ko) {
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
    return {
        "Unable to Check for Updates",
        "This is a local development build or the update feed (ReleaseChannelURL) is not configured yet.",
        "OK",
        "The update will finish installing once active tasks complete.",
        "Move " + name + " to the Applications folder?",
        "Running from /Applications ensures automatic updates and Open at Login work reliably.",
        "Move to Applications",
        "Not Now",
        "Do not ask again",
        "Could Not Move Application",
        "Please drag " + name + ".app into /Applications manually in Finder.",
    };
}

OrvantaConfig buildSharedOrvantaConfig(AppLanguage language) {
    return buildSharedOrvantaConfig(AppBundle::main(), language);
}

OrvantaConfig buildSharedOrvantaConfig(const AppBundle& bundle, AppLanguage language) {
    const auto mainIdentifier = bundle.bundleIdentifier();
    std::vector<std::string> candidates;
    if (mainIdentifier) {
        candidates.push_back(*mainIdentifier);
    }
    candidates.push_back(engineIdentifier);
    candidates.push_back(studioIdentifier);

    std::vector<std::string> extra;
    for (const auto& id : candidates) {
        const std::string container = "Library/Containers/" + id + "/Data/Library/";
        appendUnique(extra, "Library/Caches/" + id);
        appendUnique(extra, container + "Application Support/Nimbrel");
        appendUnique(extra, container + "Application%20Support/Nimbrel");
        appendUnique(extra, container + "Caches/Nimbrel");
        appendUnique(extra, container + "Caches/" + id);
        appendUnique(extra, container + "Logs/Nimbrel");
    }
    appendUnique(extra, "Library/Application Support/VelmoraStudio");

    OrvantaConfig::Init init;
    init.appName = "Nimbrel";
    init.bundleIdentifier = mainIdentifier.value_or(engineIdentifier);
    init.supportFolderName = "Nimbrel";
    init.envPrefix = "NIMBREL";
    init.defaultsPrefix = "Nimbrel_";
    init.sentryEnvironment = "production";
    init.defaultCrashReportingEnabled = false;
    init.legacyLaunchAgentLabels = {"com.nimbrel.studio.autolaunch"};
    init.additionalSafeAppSubpaths = std::move(extra);
    init.redactedUserSubfolders = {"CustomBackdrops", "SoundFonts"};
    init.strings = localizedOrvantaStrings("Nimbrel", language);
    return OrvantaConfig(std::move(init));
}
