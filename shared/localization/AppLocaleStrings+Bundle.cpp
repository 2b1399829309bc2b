#include "shared/localization/AppLocaleStrings+Bundle.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

using std::int64_t;

// A built-in panel is named the same whatever its pixel density.
constexpr BundleAndValidationStrings kEnglish{
    .builtInRetinaDisplay = "Built-in Display",
    .builtInDisplay = "Built-in Display",
    .saverExitOnMoveToast = "Move or click the mouse (or press Space) to return to desktop · M: Sound ON/OFF",
    .saverExitOnKeyHint = "Press Esc or Space to return to the desktop · M: sound on/off",
    .errInvalidArchive = "The theme archive (.nimpack) is corrupted or invalid.",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat({"Archive size exceeds the ", Count(AppLanguage::en, limit), " MB limit."});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"Archive file count (", Count(AppLanguage::en, count),
                           ") exceeds the maximum limit (", Count(AppLanguage::en, maximum), ")."});
        },
    .errArchiveSecurityBlocked =
        "Installation was blocked due to unsafe archive contents (symlinks, path traversal, "
        "encryption, or zip bomb).",
    .errThemeInstallPathBlocked = "This theme installation path is not permitted.",
    .errThemeManifestValidationFailed = "Theme manifest (theme.json) or asset validation failed.",
    .errThemeFileReplaceFailed = "Failed to replace theme files during installation.",
    .errMASExternalPackBlocked = "External theme packs cannot be installed in the software store edition.",
    .errSelectedFileNotFound = "The selected file could not be found.",
    .errMissingThemeJson = "No theme.json file was found in the folder.",
    .errSelfParentFolderInvalid = "Cannot use a parent directory of the themes folder as the source.",
    .errArchiveExtractFailed = "Failed to extract the theme archive.",
    .errInvalidNimpackFormat = "Not a valid Nimbrel theme pack (.nimpack / theme.json).",
};

constexpr BundleAndValidationStrings kKorean{
    .builtInRetinaDisplay = "내장 디스플레이",
    .builtInDisplay = "내장 디스플레이",
    .saverExitOnMoveToast =
        "마우스를 움직이거나 클릭(또는 스페이스바)하면 바탕 화면으로 돌아갑니다 · M 키: 소리 켜기/끄기",
    .saverExitOnKeyHint = "ESC 또는 스페이스바를 누르면 바탕 화면으로 돌아갑니다 · M 키: 소리 켜기/끄기",
    .errInvalidArchive = "손상되었거나 유효하지 않은 테마 아카이브(.nimpack)입니다.",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat({"아카이브 용량이 허용 한도(", Count(AppLanguage::ko, limit), "MB)를 초과합니다."});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"아카이브 내부 파일 개수(", Count(AppLanguage::ko, count), "개)가 허용 한도(",
                           Count(AppLanguage::ko, maximum), "개)를 초과합니다."});
        },
    .errArchiveSecurityBlocked = "안전하지 않은 아카이브 내용(심볼릭 링크, 경로 탐색, 암호화 또는 압축 "
                                 "폭탄)이 있어 설치가 차단되었습니다.",
    .errThemeInstallPathBlocked = "허용되지 않는 테마 설치 경로입니다.",
    .errThemeManifestValidationFailed = "테마 매니페스트(theme.json) 또는 에셋 검증에 실패했습니다.",
    .errThemeFileReplaceFailed = "설치 중 테마 파일을 교체하지 못했습니다.",
    .errMASExternalPackBlocked = "소프트웨어 스토어 버전에서는 외부 테마 팩을 설치할 수 없습니다.",
    .errSelectedFileNotFound = "선택한 파일을 찾을 수 없습니다.",
    .errMissingThemeJson = "폴더 안에 theme.json 파일이 없습니다.",
    .errSelfParentFolderInvalid = "테마 폴더의 상위 폴더는 원본으로 사용할 수 없습니다.",
    .errArchiveExtractFailed = "테마 아카이브를 압축 해제하지 못했습니다.",
    .errInvalidNimpackFormat = "유효한 Nimbrel 테마 팩(.nimpack / theme.json)이 아닙니다.",
};

constexpr BundleAndValidationStrings kJapanese{
    .builtInRetinaDisplay = "内蔵ディスプレイ",
    .builtInDisplay = "内蔵ディスプレイ",
    .saverExitOnMoveToast = "マウスを動かすかクリック（またはスペースキー）でデスクトップへ戻ります（M "
                            "キーでサウンドのオン／オフ）",
    .saverExitOnKeyHint =
        "Esc キーまたはスペースキーでデスクトップへ戻ります（M キーでサウンドのオン／オフ）",
    .errInvalidArchive = "テーマアーカイブ (.nimpack) が破損しているか無効です。",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat(
                {"アーカイブのサイズが上限 (", Count(AppLanguage::ja, limit), " MB) を超えています。"});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"アーカイブ内のファイル数 (", Count(AppLanguage::ja, count), " 個) が上限 (",
                           Count(AppLanguage::ja, maximum), " 個) を超えています。"});
        },
    .errArchiveSecurityBlocked =
        "安全でないアーカイブ内容（シンボリックリンク、パストラバーサル、暗号化、または zip "
        "爆弾）のため、インストールがブロックされました。",
    .errThemeInstallPathBlocked = "このテーマのインストール先は許可されていません。",
    .errThemeManifestValidationFailed =
        "テーママニフェスト (theme.json) またはアセットの検証に失敗しました。",
    .errThemeFileReplaceFailed = "インストール中にテーマファイルを置き換えられませんでした。",
    .errMASExternalPackBlocked = "ソフトウェアストア版では外部テーマパックをインストールできません。",
    .errSelectedFileNotFound = "選択したファイルが見つかりません。",
    .errMissingThemeJson = "フォルダ内に theme.json ファイルが見つかりません。",
    .errSelfParentFolderInvalid = "テーマフォルダの親フォルダはソースとして使用できません。",
    .errArchiveExtractFailed = "テーマアーカイブを展開できませんでした。",
    .errInvalidNimpackFormat = "有効な Nimbrel テーマパック (.nimpack / theme.json) ではありません。",
};

constexpr BundleAndValidationStrings kSimplifiedChinese{
    .builtInRetinaDisplay = "内置显示器",
    .builtInDisplay = "内置显示器",
    .saverExitOnMoveToast = "移动或点击鼠标（或按空格键）即可返回桌面 · 按 M 键开关声音",
    .saverExitOnKeyHint = "按 Esc 或空格键即可返回桌面 · 按 M 键开关声音",
    .errInvalidArchive = "主题归档文件（.nimpack）已损坏或无效。",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat({"归档文件大小超出上限（", Count(AppLanguage::zhHans, limit), " MB）。"});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"归档内文件数量（", Count(AppLanguage::zhHans, count), " 个）超出上限（",
                           Count(AppLanguage::zhHans, maximum), " 个）。"});
        },
    .errArchiveSecurityBlocked = "归档内容不安全（符号链接、路径穿越、加密或压缩炸弹），已阻止安装。",
    .errThemeInstallPathBlocked = "不允许使用此主题安装路径。",
    .errThemeManifestValidationFailed = "主题清单（theme.json）或资源文件校验失败。",
    .errThemeFileReplaceFailed = "安装过程中替换主题文件失败。",
    .errMASExternalPackBlocked = "软件商店版本不支持安装外部主题包。",
    .errSelectedFileNotFound = "找不到所选文件。",
    .errMissingThemeJson = "文件夹中未找到 theme.json 文件。",
    .errSelfParentFolderInvalid = "不能将主题文件夹的上级目录用作来源。",
    .errArchiveExtractFailed = "解压主题归档文件失败。",
    .errInvalidNimpackFormat = "不是有效的 Nimbrel 主题包（.nimpack / theme.json）。",
};

constexpr BundleAndValidationStrings kTraditionalChinese{
    .builtInRetinaDisplay = "內建顯示器",
    .builtInDisplay = "內建顯示器",
    .saverExitOnMoveToast = "移動或點按滑鼠（或按空白鍵）即可返回桌面 · 按 M 鍵切換聲音開關",
    .saverExitOnKeyHint = "按 Esc 或空白鍵即可返回桌面 · 按 M 鍵切換聲音開關",
    .errInvalidArchive = "主題封存檔（.nimpack）已損毀或格式無效。",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat({"封存檔大小超過 ", Count(AppLanguage::zhHant, limit), " MB 上限。"});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"封存檔內含檔案數量（", Count(AppLanguage::zhHant, count), " 個）超過上限（",
                           Count(AppLanguage::zhHant, maximum), " 個）。"});
        },
    .errArchiveSecurityBlocked = "封存檔內容不安全（符號連結、路徑穿越、加密或壓縮炸彈），已阻擋安裝。",
    .errThemeInstallPathBlocked = "不允許使用此主題安裝路徑。",
    .errThemeManifestValidationFailed = "主題描述檔（theme.json）或素材資源驗證失敗。",
    .errThemeFileReplaceFailed = "安裝過程中無法取代主題檔案。",
    .errMASExternalPackBlocked = "軟體商店版本不支援安裝外部主題包。",
    .errSelectedFileNotFound = "找不到所選檔案。",
    .errMissingThemeJson = "資料夾中找不到 theme.json 檔案。",
    .errSelfParentFolderInvalid = "無法將主題資料夾的上層資料夾作為來源。",
    .errArchiveExtractFailed = "無法解壓縮主題封存檔。",
    .errInvalidNimpackFormat = "不是有效的 Nimbrel 主題包（.nimpack / theme.json）。",
};

constexpr BundleAndValidationStrings kGerman{
    .builtInRetinaDisplay = "Integriertes Display",
    .builtInDisplay = "Integriertes Display",
    .saverExitOnMoveToast = "Zum Zurückkehren Maus bewegen, klicken oder Leertaste drücken · M: Ton ein/aus",
    .saverExitOnKeyHint = "Zum Zurückkehren Esc oder Leertaste drücken · M: Ton ein/aus",
    .errInvalidArchive = "Das Themenarchiv (.nimpack) ist beschädigt oder ungültig.",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat(
                {"Die Archivgröße überschreitet das Limit von ", Count(AppLanguage::de, limit), " MB."});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"Die Dateianzahl im Archiv (", Count(AppLanguage::de, count),
                           ") überschreitet das Maximum (", Count(AppLanguage::de, maximum), ")."});
        },
    .errArchiveSecurityBlocked =
        "Die Installation wurde wegen unsicherer Archivinhalte blockiert (symbolische "
        "Links, Pfadmanipulation, Verschlüsselung oder Zip-Bombe).",
    .errThemeInstallPathBlocked = "Dieser Installationspfad für Themen ist nicht zulässig.",
    .errThemeManifestValidationFailed =
        "Überprüfung des Themen-Manifests („theme.json“) oder der Assets fehlgeschlagen.",
    .errThemeFileReplaceFailed = "Themendateien konnten während der Installation nicht ersetzt werden.",
    .errMASExternalPackBlocked =
        "In der Software-Store-Version können keine externen Themenpakete installiert werden.",
    .errSelectedFileNotFound = "Die ausgewählte Datei wurde nicht gefunden.",
    .errMissingThemeJson = "Im Ordner wurde keine Datei „theme.json“ gefunden.",
    .errSelfParentFolderInvalid =
        "Ein übergeordneter Ordner des Themenordners kann nicht als Quelle verwendet werden.",
    .errArchiveExtractFailed = "Das Themenarchiv konnte nicht entpackt werden.",
    .errInvalidNimpackFormat = "Kein gültiges Nimbrel-Themenpaket (.nimpack / theme.json).",
};

constexpr BundleAndValidationStrings kFrench{
    .builtInRetinaDisplay = "Écran intégré",
    .builtInDisplay = "Écran intégré",
    .saverExitOnMoveToast = "Bougez ou cliquez avec la souris (ou appuyez sur Espace) pour revenir au bureau "
                            "· M : activer/couper le son",
    .saverExitOnKeyHint = "Appuyez sur Échap ou Espace pour revenir au bureau · M : activer/couper le son",
    .errInvalidArchive = "L’archive de thème (.nimpack) est endommagée ou invalide.",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat({"La taille de l’archive dépasse la limite autorisée (",
                           Count(AppLanguage::fr, limit), " Mo)."});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"Le nombre de fichiers dans l’archive (", Count(AppLanguage::fr, count),
                           ") dépasse la limite maximale (", Count(AppLanguage::fr, maximum), ")."});
        },
    .errArchiveSecurityBlocked = "Installation bloquée en raison d’un contenu d’archive dangereux (liens "
                                 "symboliques, traversée de chemin, chiffrement ou bombe zip).",
    .errThemeInstallPathBlocked = "Ce chemin d’installation de thème n’est pas autorisé.",
    .errThemeManifestValidationFailed =
        "Échec de la validation du manifeste du thème (theme.json) ou des ressources.",
    .errThemeFileReplaceFailed = "Échec du remplacement des fichiers du thème pendant l’installation.",
    .errMASExternalPackBlocked =
        "Les packs de thèmes externes ne peuvent pas être installés dans l’édition de la logithèque.",
    .errSelectedFileNotFound = "Le fichier sélectionné est introuvable.",
    .errMissingThemeJson = "Aucun fichier theme.json n’a été trouvé dans le dossier.",
    .errSelfParentFolderInvalid =
        "Impossible d’utiliser un dossier parent du dossier des thèmes comme source.",
    .errArchiveExtractFailed = "Échec de l’extraction de l’archive du thème.",
    .errInvalidNimpackFormat =
        "Ce fichier n’est pas un pack de thème Nimbrel valide (.nimpack / theme.json).",
};

constexpr BundleAndValidationStrings kSpanish{
    .builtInRetinaDisplay = "Pantalla integrada",
    .builtInDisplay = "Pantalla integrada",
    .saverExitOnMoveToast = "Mueve el ratón o haz clic (o pulsa Espacio) para volver al escritorio · M: "
                            "activar/desactivar sonido",
    .saverExitOnKeyHint = "Pulsa Esc o Espacio para volver al escritorio · M: activar/desactivar sonido",
    .errInvalidArchive = "El archivo del tema (.nimpack) está dañado o no es válido.",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat({"El tamaño del archivo supera el límite permitido (",
                           Count(AppLanguage::es, limit), " MB)."});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"La cantidad de archivos del paquete (", Count(AppLanguage::es, count),
                           ") supera el límite máximo (", Count(AppLanguage::es, maximum), ")."});
        },
    .errArchiveSecurityBlocked = "Se bloqueó la instalación por contenido no seguro en el archivo (enlaces "
                                 "simbólicos, recorrido de rutas, cifrado o bomba zip).",
    .errThemeInstallPathBlocked = "Esta ruta de instalación del tema no está permitida.",
    .errThemeManifestValidationFailed =
        "Falló la validación del manifiesto del tema (theme.json) o de sus recursos.",
    .errThemeFileReplaceFailed = "No se pudieron reemplazar los archivos del tema durante la instalación.",
    .errMASExternalPackBlocked =
        "No es posible instalar paquetes de temas externos en la edición de la tienda de software.",
    .errSelectedFileNotFound = "No se encontró el archivo seleccionado.",
    .errMissingThemeJson = "No se encontró ningún archivo theme.json en la carpeta.",
    .errSelfParentFolderInvalid = "No se puede usar una carpeta superior de la carpeta de temas como origen.",
    .errArchiveExtractFailed = "No se pudo extraer el archivo del tema.",
    .errInvalidNimpackFormat = "No es un paquete de tema de Nimbrel válido (.nimpack / theme.json).",
};

constexpr BundleAndValidationStrings kBrazilianPortuguese{
    .builtInRetinaDisplay = "Tela integrada",
    .builtInDisplay = "Tela integrada",
    .saverExitOnMoveToast = "Mova ou clique com o mouse (ou pressione Espaço) para voltar à área de trabalho "
                            "· M: ativar/desativar o som",
    .saverExitOnKeyHint =
        "Pressione Esc ou Espaço para voltar à área de trabalho · M: ativar/desativar o som",
    .errInvalidArchive = "O arquivo de tema (.nimpack) está corrompido ou é inválido.",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat(
                {"O tamanho do arquivo excede o limite máximo de ", Count(AppLanguage::ptBR, limit), " MB."});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"A quantidade de arquivos internos (", Count(AppLanguage::ptBR, count),
                           ") excede o limite permitido (", Count(AppLanguage::ptBR, maximum), ")."});
        },
    .errArchiveSecurityBlocked = "A instalação foi bloqueada devido a conteúdo inseguro no arquivo (links "
                                 "simbólicos, travessia de caminho, criptografia ou bomba zip).",
    .errThemeInstallPathBlocked = "Este caminho de instalação de tema não é permitido.",
    .errThemeManifestValidationFailed =
        "Falha na validação do manifesto do tema (theme.json) ou de seus recursos.",
    .errThemeFileReplaceFailed = "Falha ao substituir os arquivos do tema durante a instalação.",
    .errMASExternalPackBlocked =
        "Pacotes externos de temas não podem ser instalados na edição da loja de software.",
    .errSelectedFileNotFound = "O arquivo selecionado não foi encontrado.",
    .errMissingThemeJson = "Nenhum arquivo theme.json foi encontrado dentro da pasta.",
    .errSelfParentFolderInvalid = "Não é possível usar uma pasta superior à pasta de temas como origem.",
    .errArchiveExtractFailed = "Falha ao extrair o arquivo do tema.",
    .errInvalidNimpackFormat = "Não é um pacote de tema Nimbrel válido (.nimpack / theme.json).",
};

constexpr BundleAndValidationStrings kItalian{
    .builtInRetinaDisplay = "Schermo integrato",
    .builtInDisplay = "Schermo integrato",
    .saverExitOnMoveToast =
        "Muovi o fai clic con il mouse (o premi Spazio) per tornare alla scrivania · M: Audio ON/OFF",
    .saverExitOnKeyHint = "Premi Esc o Spazio per tornare alla scrivania · M: attiva/disattiva l’audio",
    .errInvalidArchive = "L’archivio del tema (.nimpack) è danneggiato o non valido.",
    .errArchiveTooLarge =
        [](int64_t limit) {
            return concat({"La dimensione dell’archivio supera il limite consentito (",
                           Count(AppLanguage::it, limit), " MB)."});
        },
    .errArchiveTooManyFiles =
        [](int64_t count, int64_t maximum) {
            return concat({"Il numero di file nell’archivio (", Count(AppLanguage::it, count),
                           ") supera il limite massimo (", Count(AppLanguage::it, maximum), ")."});
        },
    .errArchiveSecurityBlocked =
        "Installazione bloccata a causa di contenuti non sicuri nell’archivio "
        "(collegamenti simbolici, attraversamento di percorso, crittografia o zip bomb).",
    .errThemeInstallPathBlocked = "Questo percorso di installazione del tema non è consentito.",
    .errThemeManifestValidationFailed =
        "Convalida del manifesto del tema (theme.json) o delle risorse non riuscita.",
    .errThemeFileReplaceFailed = "Impossibile sostituire i file del tema durante l’installazione.",
    .errMASExternalPackBlocked =
        "Nell’edizione del negozio di software non è possibile installare pacchetti tema "
        "esterni.",
    .errSelectedFileNotFound = "Impossibile trovare il file selezionato.",
    .errMissingThemeJson = "Nessun file theme.json trovato nella cartella.",
    .errSelfParentFolderInvalid =
        "Impossibile usare una cartella superiore alla cartella dei temi come origine.",
    .errArchiveExtractFailed = "Impossibile estrarre l’archivio del tema.",
    .errInvalidNimpackFormat = "Pacchetto tema Nimbrel (.nimpack / theme.json) non valido.",
};

} // namespace

BundleAndValidationStrings makeBundleAndValidationStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const BundleAndValidationStrings& s, const LocaleTextVisitor& visit) {
    visit("builtInRetinaDisplay", s.builtInRetinaDisplay);
    visit("builtInDisplay", s.builtInDisplay);
    visit("saverExitOnMoveToast", s.saverExitOnMoveToast);
    visit("saverExitOnKeyHint", s.saverExitOnKeyHint);
    visit("errInvalidArchive", s.errInvalidArchive);
    visit("errArchiveSecurityBlocked", s.errArchiveSecurityBlocked);
    visit("errThemeInstallPathBlocked", s.errThemeInstallPathBlocked);
    visit("errThemeManifestValidationFailed", s.errThemeManifestValidationFailed);
    visit("errThemeFileReplaceFailed", s.errThemeFileReplaceFailed);
    visit("errMASExternalPackBlocked", s.errMASExternalPackBlocked);
    visit("errSelectedFileNotFound", s.errSelectedFileNotFound);
    visit("errMissingThemeJson", s.errMissingThemeJson);
    visit("errSelfParentFolderInvalid", s.errSelfParentFolderInvalid);
    visit("errArchiveExtractFailed", s.errArchiveExtractFailed);
    visit("errInvalidNimpackFormat", s.errInvalidNimpackFormat);
}

void visitLists(const BundleAndValidationStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
