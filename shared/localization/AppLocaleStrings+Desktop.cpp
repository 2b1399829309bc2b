#include "shared/localization/AppLocaleStrings+Desktop.h"

#include "shared/localization/LocaleFormat.h"

namespace app_locale {
namespace {

constexpr DesktopNoticeStrings kEnglish{
    .coveredTitle = "The Desktop Covers the Live Scene",
    .coveredXfce = "Xfce’s desktop (xfdesktop) draws its own picture and icons over the live scene, so the "
                   "scene shows there as a still picture. To see it move, stop xfdesktop from drawing the "
                   "desktop: in Settings > Session and Startup > Current Session, set xfdesktop’s restart "
                   "style to Never and quit it.",
    .coveredMate = "MATE’s file manager (Caja) draws its own picture and icons over the live scene, so the "
                   "scene shows there as a still picture. To see it move, turn off Caja’s desktop: set "
                   "org.mate.background show-desktop-icons to false (MATE Tweak > Desktop > Show Desktop "
                   "Icons).",
    .coveredLxde =
        "LXDE’s file manager (PCManFM) draws its own picture and icons over the live scene, so the "
        "scene shows there as a still picture. To see it move, start the session without "
        "PCManFM’s desktop: remove “@pcmanfm --desktop” from the session’s autostart.",
    .coveredLxqt =
        "LXQt’s desktop (PCManFM-Qt) draws its own picture and icons over the live scene, so the scene "
        "shows there as a still picture in place of your wallpaper (a desktop set to a plain color keeps "
        "its color). To see it move, turn off LXQt’s desktop: in LXQt Configuration Center > Session "
        "Settings > Basic Settings, stop the Desktop module and untick it.",
    .coveredCinnamon =
        "Cinnamon’s desktop icons (Nemo) let the live scene show through only while a compositor runs. None "
        "is running now, so the screen behind the icons is black. To see the live scene, sign in to the "
        "Cinnamon "
        "session (its window manager composites), or start a compositor such as picom with your session; or "
        "choose “No desktop icons” in System Settings > Desktop.",
    .plasmaTitle = "The Live Scene Is Plasma’s Wallpaper",
    .plasmaWallpaper =
        "On KDE Plasma the live scene is Plasma’s own wallpaper, under your icons, widgets and panels: while "
        "Nimbrel runs, each desktop shows the wallpaper “Nimbrel”, and your own wallpaper comes back when "
        "Nimbrel quits. Clicks on the desktop stay Plasma’s, so the scene doesn’t answer them there.",
    .coveredOther = "Another program draws the desktop and its icons over the live scene, so the scene shows "
                    "there as a still picture. To see it move, turn off that program’s desktop icons.",
    .coveredBlack =
        "The program that draws the desktop’s icons lets the live scene show through only while "
        "a compositor runs. None is running now, so the screen behind the icons is black. To see the "
        "live scene, turn on your window manager’s compositing (its desktop effects), or start a "
        "compositor such as picom with your session.",
    .waylandTitle = "The Live Scene Can’t Show on This Desktop",
    .waylandGnome = "GNOME on Wayland lets no program draw below the desktop by itself, so the scene shows "
                    "there as the desktop’s still picture. To see it move, turn on “Live Scene on GNOME” in "
                    "Settings: it installs Nimbrel’s GNOME Shell extension, which shows the scene as the "
                    "desktop’s background once you sign in again.",
    .waylandOther = "This Wayland desktop offers programs no way to draw below the desktop, so the scene "
                    "shows there as the desktop’s still picture. To see it move, use a desktop that offers "
                    "one, such as sway or KDE Plasma, or sign in to an X11 session.",
    .waylandNoPicture = "This Wayland desktop offers programs no way to draw below the desktop or to set its "
                        "picture (weston, for one), so the scene can’t show there, not even as a still "
                        "picture: your desktop keeps its own background. To see the scene, use a desktop "
                        "that offers a way, such as sway or KDE Plasma, or sign in to an X11 session.",
};

constexpr DesktopNoticeStrings kKorean{
    .coveredTitle = "바탕 화면이 라이브 장면을 가립니다",
    .coveredXfce = "Xfce 바탕 화면(xfdesktop)이 라이브 장면 위에 자체 그림과 아이콘을 그리므로 장면이 정지 "
                   "화면으로 표시됩니다. 움직이는 장면을 보려면 xfdesktop이 바탕 화면을 그리지 않게 하세요. "
                   "설정 > 세션 및 시작 > 현재 세션에서 xfdesktop의 재시작 방식을 ‘안 함’으로 바꾼 뒤 "
                   "종료하세요.",
    .coveredMate = "MATE 파일 관리자(Caja)가 라이브 장면 위에 자체 그림과 아이콘을 그리므로 장면이 정지 "
                   "화면으로 표시됩니다. 움직이는 장면을 보려면 Caja의 바탕 화면을 끄세요. "
                   "org.mate.background show-desktop-icons를 false로 설정하세요(MATE Tweak > 바탕 화면 > "
                   "바탕 화면 아이콘 표시).",
    .coveredLxde = "LXDE 파일 관리자(PCManFM)가 라이브 장면 위에 자체 그림과 아이콘을 그리므로 장면이 정지 "
                   "화면으로 표시됩니다. 움직이는 장면을 보려면 PCManFM 바탕 화면 없이 세션을 시작하세요. "
                   "세션 자동 시작에서 ‘@pcmanfm --desktop’을 지우세요.",
    .coveredLxqt =
        "LXQt 바탕 화면(PCManFM-Qt)이 라이브 장면 위에 자체 그림과 아이콘을 그리므로 장면이 배경화면 "
        "대신 정지 화면으로 표시됩니다(단색으로 설정한 바탕 화면은 그 색을 유지합니다). 움직이는 장면을 "
        "보려면 LXQt 바탕 화면을 끄세요. LXQt 설정 센터 > 세션 설정 > 기본 설정에서 ‘바탕 화면’ 모듈을 "
        "중지하고 선택을 해제하세요.",
    .coveredCinnamon =
        "Cinnamon 바탕 화면 아이콘(Nemo)은 컴포지터가 실행 중일 때만 라이브 장면을 비쳐 보이게 합니다. "
        "지금은 실행 중인 컴포지터가 없어 아이콘 뒤 화면이 검게 보입니다. 라이브 장면을 보려면 Cinnamon "
        "세션으로 로그인하거나(창 관리자가 컴포지팅을 합니다) 세션과 함께 picom 같은 컴포지터를 실행하세요. "
        "또는 시스템 설정 > 바탕 화면에서 ‘바탕 화면 아이콘 없음’을 고르세요.",
    .plasmaTitle = "라이브 장면이 Plasma 배경화면입니다",
    .plasmaWallpaper =
        "KDE Plasma에서는 라이브 장면이 아이콘, 위젯, 패널 아래에 Plasma 자체 배경화면으로 표시됩니다. "
        "Nimbrel이 실행되는 동안 각 바탕 화면에 “Nimbrel” 배경화면이 표시되고, Nimbrel을 종료하면 원래 "
        "배경화면이 돌아옵니다. 바탕 화면 클릭은 Plasma가 받으므로 장면은 반응하지 않습니다.",
    .coveredOther = "다른 프로그램이 라이브 장면 위에 바탕 화면과 아이콘을 그리므로 장면이 정지 화면으로 "
                    "표시됩니다. 움직이는 장면을 보려면 그 프로그램의 바탕 화면 아이콘을 끄세요.",
    .coveredBlack =
        "바탕 화면 아이콘을 그리는 프로그램은 컴포지터가 실행 중일 때만 라이브 장면을 비쳐 보이게 합니다. "
        "지금은 실행 중인 컴포지터가 없어 아이콘 뒤 화면이 검게 보입니다. 라이브 장면을 보려면 창 관리자의 "
        "컴포지팅(바탕 화면 효과)을 켜거나 세션과 함께 picom 같은 컴포지터를 실행하세요.",
    .waylandTitle = "이 바탕 화면에는 라이브 장면을 표시할 수 없습니다",
    .waylandGnome =
        "Wayland의 GNOME에서는 프로그램이 스스로 바탕 화면 아래에 그릴 수 없으므로 장면이 바탕 화면의 정지 "
        "화면으로 표시됩니다. 움직이는 장면을 보려면 설정에서 ‘GNOME 라이브 장면 사용’을 켜세요. Nimbrel의 "
        "GNOME Shell 확장 기능이 설치되고, 다시 로그인하면 장면이 바탕 화면 배경으로 표시됩니다.",
    .waylandOther =
        "이 Wayland 데스크톱 환경은 프로그램이 바탕 화면 아래에 그릴 방법을 제공하지 않으므로 장면이 "
        "바탕 화면의 정지 화면으로 표시됩니다. 움직이는 장면을 보려면 sway나 KDE Plasma처럼 그 "
        "방법을 제공하는 데스크톱 환경을 쓰거나 X11 세션으로 로그인하세요.",
    .waylandNoPicture =
        "이 Wayland 데스크톱 환경(예: weston)은 프로그램이 바탕 화면 아래에 그리거나 바탕 화면 "
        "그림을 바꿀 방법을 제공하지 않으므로 장면이 정지 화면으로도 표시되지 않고 바탕 "
        "화면은 원래 배경을 유지합니다. 장면을 보려면 sway나 KDE Plasma처럼 그 방법을 "
        "제공하는 데스크톱 환경을 쓰거나 X11 세션으로 로그인하세요.",
};

constexpr DesktopNoticeStrings kJapanese{
    .coveredTitle = "デスクトップがライブシーンを覆っています",
    .coveredXfce =
        "Xfce のデスクトップ（xfdesktop）がライブシーンの上に独自の画像とアイコンを描くため、"
        "シーンは静止画として表示されます。動くシーンを見るには、xfdesktop がデスクトップを描かない"
        "ようにしてください。設定 > セッションと起動 > 現在のセッションで、xfdesktop の再起動方法を"
        "「しない」にしてから終了します。",
    .coveredMate = "MATE のファイルマネージャー（Caja）がライブシーンの上に独自の画像とアイコンを描くため、"
                   "シーンは静止画として表示されます。動くシーンを見るには、Caja のデスクトップをオフにして"
                   "ください。org.mate.background show-desktop-icons を false にします（MATE Tweak > "
                   "デスクトップ > デスクトップアイコンを表示）。",
    .coveredLxde =
        "LXDE のファイルマネージャー（PCManFM）がライブシーンの上に独自の画像とアイコンを描くため、"
        "シーンは静止画として表示されます。動くシーンを見るには、PCManFM のデスクトップなしで"
        "セッションを開始してください。セッションの自動起動から「@pcmanfm --desktop」を削除します。",
    .coveredLxqt =
        "LXQt のデスクトップ（PCManFM-Qt）がライブシーンの上に独自の画像とアイコンを描くため、"
        "シーンは壁紙の代わりに静止画として表示されます（単色に設定したデスクトップはその色のままです）。"
        "動くシーンを見るには、LXQt のデスクトップをオフにしてください。LXQt 設定センター > "
        "セッションの設定 > 基本設定で「デスクトップ」モジュールを停止し、チェックを外します。",
    .coveredCinnamon =
        "Cinnamon "
        "のデスクトップアイコン（Nemo）は、コンポジターが動いている間だけライブシーンを透かして表示します。い"
        "まはコンポジターが動いていないため、アイコンの背後は黒一色になります。ライブシーンを見るには、Cinn"
        "amon セッションにログインする（そのウィンドウマネージャーが合成を行います）か、picom "
        "などのコンポジターをセッションと一緒に起動してください。または、システム設定 > "
        "デスクトップで「デスクトップアイコンなし」を選んでください。",
    .plasmaTitle = "ライブシーンは Plasma の壁紙です",
    .plasmaWallpaper =
        "KDE Plasma では、ライブシーンはアイコン・ウィジェット・パネルの下に Plasma "
        "自身の壁紙として表示されます。Nimbrel の実行中は各デスクトップに壁紙「Nimbrel」が表示され、Nimbrel "
        "を終了すると元の壁紙に戻ります。デスクトップのクリックは Plasma "
        "が受け取るため、シーンは反応しません。",
    .coveredOther = "別のプログラムがライブシーンの上にデスクトップとアイコンを描くため、シーンは静止画として"
                    "表示されます。動くシーンを見るには、そのプログラムのデスクトップアイコンをオフにして"
                    "ください。",
    .coveredBlack = "デスクトップのアイコンを描くプログラムは、コンポジターが動いている間だけライブシーンを透"
                    "かして表示します。いまはコンポジターが動いていないため、アイコンの背後は黒一色になりま"
                    "す。ライブシーンを見るには、ウィンドウマネージャーの合成機能（デスクトップ効果）をオンに"
                    "するか、picom などのコンポジターをセッションと一緒に起動してください。",
    .waylandTitle = "このデスクトップではライブシーンを表示できません",
    .waylandGnome =
        "Wayland の GNOME "
        "では、プログラムが自分でデスクトップの下に描くことができないため、シーンはデスクトップの静止画として"
        "表示されます。動くシーンを見るには、設定で「GNOME "
        "でライブシーンを表示」をオンにしてください。Nimbrel の "
        "GNOME Shell "
        "拡張機能がインストールされ、再ログインするとシーンがデスクトップの背景として表示されます。",
    .waylandOther = "この Wayland "
                    "デスクトップ環境には、プログラムがデスクトップの下に描く方法がないため、シーンはデスクト"
                    "ップの静止画として表示されます。動くシーンを見るには、sway や KDE Plasma "
                    "のようにその方法があるデスクトップ環境を使うか、X11 セッションでログインしてください。",
    .waylandNoPicture =
        "この Wayland デスクトップ環境（weston "
        "など）には、プログラムがデスクトップの下に描く方法もデスクトップの画像を設定する方法もないため、シー"
        "ンは静止画としても表示されず、デスクトップは元の背景のままです。シーンを見るには、sway や KDE "
        "Plasma のようにその方法があるデスクトップ環境を使うか、X11 セッションでログインしてください。",
};

constexpr DesktopNoticeStrings kSimplifiedChinese{
    .coveredTitle = "桌面遮住了动态场景",
    .coveredXfce = "Xfce 桌面（xfdesktop）在动态场景上方绘制自己的图片和图标，因此场景在那里显示为静态图片。"
                   "要看到动态场景，请让 xfdesktop 不再绘制桌面：在“设置 > 会话和启动 > 当前会话”中，将 "
                   "xfdesktop 的重启方式设为“从不”，然后退出它。",
    .coveredMate = "MATE 文件管理器（Caja）在动态场景上方绘制自己的图片和图标，因此场景在那里显示为静态图片。"
                   "要看到动态场景，请关闭 Caja 的桌面：将 org.mate.background show-desktop-icons 设为 "
                   "false（MATE Tweak > 桌面 > 显示桌面图标）。",
    .coveredLxde =
        "LXDE 文件管理器（PCManFM）在动态场景上方绘制自己的图片和图标，因此场景在那里显示为静态图片。"
        "要看到动态场景，请在不启动 PCManFM 桌面的情况下开始会话：从会话的自动启动中删除"
        "“@pcmanfm --desktop”。",
    .coveredLxqt =
        "LXQt 桌面（PCManFM-Qt）在动态场景上方绘制自己的图片和图标，因此场景在那里代替你的壁纸显示为"
        "静态图片（设为纯色的桌面保持其颜色）。要看到动态场景，请关闭 LXQt 桌面：在 LXQt 配置中心 > "
        "会话设置 > 基本设置中，停止“桌面”模块并取消勾选。",
    .coveredCinnamon =
        "Cinnamon "
        "桌面图标（Nemo）只有在合成器运行时才会透出动态场景。现在没有合成器运行，因此图标后面是一片黑色。"
        "要看到动态场景，请登录 Cinnamon 会话（它的窗口管理器会进行合成），或随会话启动 picom "
        "等合成器；也可以在“系统设置 > 桌面”中选择“无桌面图标”。",
    .plasmaTitle = "动态场景是 Plasma 的壁纸",
    .plasmaWallpaper =
        "在 KDE Plasma 上，动态场景作为 Plasma 自己的壁纸显示在图标、小部件和面板下方：Nimbrel "
        "运行时，每个桌面显示壁纸“Nimbrel”，退出 Nimbrel 后会恢复你原来的壁纸。桌面上的点击仍由 Plasma "
        "处理，因此场景不会响应。",
    .coveredOther = "另一个程序在动态场景上方绘制桌面和图标，因此场景在那里显示为静态图片。要看到动态场景，"
                    "请关闭该程序的桌面图标。",
    .coveredBlack =
        "绘制桌面图标的程序只有在合成器运行时才会透出动态场景。现在没有合成器运行，因此图标后面是一片黑色"
        "。要看到动态场景，请打开窗口管理器的合成功能（桌面特效），或随会话启动 picom 等合成器。",
    .waylandTitle = "此桌面无法显示动态场景",
    .waylandGnome =
        "Wayland 上的 GNOME "
        "不允许程序自行在桌面下方绘制，因此场景在那里显示为桌面的静态图片。要看到动态场景，请在设置中打开“在 "
        "GNOME 上显示动态场景”：这会安装 Nimbrel 的 GNOME Shell 扩展，重新登录后场景将作为桌面背景显示。",
    .waylandOther = "此 Wayland "
                    "桌面环境不为程序提供在桌面下方绘制的方式，因此场景在那里显示为桌面的静态图片。要看到动态"
                    "场景，请使用提供这种方式的桌面环境（如 sway 或 KDE Plasma），或登录 X11 会话。",
    .waylandNoPicture = "此 Wayland 桌面环境（例如 "
                        "weston）不为程序提供在桌面下方绘制或设置桌面图片的方式，因此场景在那里无法显示，连静"
                        "态图片也不会显示，桌面保留它自己的背景。要看到场景，请使用提供这种方式的桌面环境（如"
                        " sway 或 KDE Plasma），或登录 X11 会话。",
};

constexpr DesktopNoticeStrings kTraditionalChinese{
    .coveredTitle = "桌面遮住了動態場景",
    .coveredXfce =
        "Xfce 桌面（xfdesktop）在動態場景上方繪製自己的圖片和圖示，因此場景在那裡顯示為靜態圖片。"
        "若要看到動態場景，請讓 xfdesktop 不再繪製桌面：在「設定 > 工作階段與啟動 > 目前工作階段」中，"
        "將 xfdesktop 的重新啟動方式設為「永不」，然後結束它。",
    .coveredMate = "MATE 檔案管理員（Caja）在動態場景上方繪製自己的圖片和圖示，因此場景在那裡顯示為靜態圖片。"
                   "若要看到動態場景，請關閉 Caja 的桌面：將 org.mate.background show-desktop-icons 設為 "
                   "false（MATE Tweak > 桌面 > 顯示桌面圖示）。",
    .coveredLxde =
        "LXDE 檔案管理員（PCManFM）在動態場景上方繪製自己的圖片和圖示，因此場景在那裡顯示為靜態圖片。"
        "若要看到動態場景，請在不啟動 PCManFM 桌面的情況下開始工作階段：從工作階段的自動啟動中刪除"
        "「@pcmanfm --desktop」。",
    .coveredLxqt =
        "LXQt 桌面（PCManFM-Qt）在動態場景上方繪製自己的圖片和圖示，因此場景在那裡代替你的桌布顯示為"
        "靜態圖片（設為純色的桌面保持其顏色）。若要看到動態場景，請關閉 LXQt 桌面：在 LXQt 設定中心 > "
        "工作階段設定 > 基本設定中，停止「桌面」模組並取消勾選。",
    .coveredCinnamon =
        "Cinnamon "
        "桌面圖示（Nemo）只有在合成器執行時才會透出動態場景。現在沒有合成器執行，因此圖示後方是一片黑色。"
        "若要看到動態場景，請登入 Cinnamon 工作階段（它的視窗管理員會進行合成），或隨工作階段啟動 picom "
        "等合成器；也可以在「系統設定 > 桌面」中選擇「無桌面圖示」。",
    .plasmaTitle = "動態場景是 Plasma 的桌布",
    .plasmaWallpaper =
        "在 KDE Plasma 上，動態場景會作為 Plasma 自己的桌布顯示在圖示、小工具和面板下方：Nimbrel "
        "執行時，每個桌面顯示桌布「Nimbrel」，結束 Nimbrel 後會恢復你原本的桌布。桌面上的點按仍由 Plasma "
        "處理，因此場景不會回應。",
    .coveredOther = "另一個程式在動態場景上方繪製桌面和圖示，因此場景在那裡顯示為靜態圖片。若要看到動態場景，"
                    "請關閉該程式的桌面圖示。",
    .coveredBlack =
        "繪製桌面圖示的程式只有在合成器執行時才會透出動態場景。現在沒有合成器執行，因此圖示後方是一片黑色"
        "。若要看到動態場景，請開啟視窗管理員的合成功能（桌面特效），或隨工作階段啟動 picom 等合成器。",
    .waylandTitle = "此桌面無法顯示動態場景",
    .waylandGnome = "Wayland 上的 GNOME "
                    "不允許程式自行在桌面下方繪製，因此場景在那裡顯示為桌面的靜態圖片。若要看到動態場景，請在"
                    "設定中開啟「在 GNOME 上顯示動態場景」：這會安裝 Nimbrel 的 GNOME Shell "
                    "擴充功能，重新登入後場景將作為桌面背景顯示。",
    .waylandOther = "此 Wayland "
                    "桌面環境不為程式提供在桌面下方繪製的方式，因此場景在那裡顯示為桌面的靜態圖片。若要看到動"
                    "態場景，請使用提供這種方式的桌面環境（如 sway 或 KDE Plasma），或登入 X11 工作階段。",
    .waylandNoPicture = "此 Wayland 桌面環境（例如 "
                        "weston）不為程式提供在桌面下方繪製或設定桌面圖片的方式，因此場景在那裡無法顯示，連靜"
                        "態圖片也不會顯示，桌面保留它自己的背景。若要看到場景，請使用提供這種方式的桌面環境（"
                        "如 sway 或 KDE Plasma），或登入 X11 工作階段。",
};

constexpr DesktopNoticeStrings kGerman{
    .coveredTitle = "Der Schreibtisch verdeckt die Live-Szene",
    .coveredXfce =
        "Der Xfce-Schreibtisch (xfdesktop) zeichnet sein eigenes Bild und seine Symbole über die "
        "Live-Szene, daher erscheint die Szene dort als Standbild. Damit sie sich bewegt, lassen Sie "
        "xfdesktop den Schreibtisch nicht mehr zeichnen: Stellen Sie unter Einstellungen > Sitzung "
        "und Startverhalten > Aktuelle Sitzung den Neustart-Stil von xfdesktop auf „Nie“ und "
        "beenden Sie es.",
    .coveredMate =
        "Der MATE-Dateimanager (Caja) zeichnet sein eigenes Bild und seine Symbole über die "
        "Live-Szene, daher erscheint die Szene dort als Standbild. Damit sie sich bewegt, schalten "
        "Sie den Schreibtisch von Caja ab: Setzen Sie org.mate.background show-desktop-icons auf "
        "false (MATE Tweak > Schreibtisch > Schreibtischsymbole anzeigen).",
    .coveredLxde =
        "Der LXDE-Dateimanager (PCManFM) zeichnet sein eigenes Bild und seine Symbole über die "
        "Live-Szene, daher erscheint die Szene dort als Standbild. Damit sie sich bewegt, starten "
        "Sie die Sitzung ohne den Schreibtisch von PCManFM: Entfernen Sie „@pcmanfm --desktop“ aus "
        "dem Autostart der Sitzung.",
    .coveredLxqt =
        "Der LXQt-Schreibtisch (PCManFM-Qt) zeichnet sein eigenes Bild und seine Symbole über die "
        "Live-Szene, daher erscheint die Szene dort statt Ihres Hintergrundbilds als Standbild (ein "
        "Schreibtisch mit einfarbigem Hintergrund behält seine Farbe). Damit sie sich bewegt, schalten "
        "Sie den LXQt-Schreibtisch aus: Beenden Sie im LXQt-Konfigurationszentrum unter "
        "Sitzungseinstellungen > Grundeinstellungen das Modul „Arbeitsfläche“ und entfernen Sie seinen "
        "Haken.",
    .coveredCinnamon =
        "Die Schreibtischsymbole von Cinnamon (Nemo) lassen die Live-Szene nur durchscheinen, solange ein "
        "Compositor läuft. Derzeit läuft keiner, daher bleibt alles hinter den Symbolen schwarz. Um "
        "die Live-Szene zu sehen, melden Sie sich bei der Cinnamon-Sitzung an (deren Fenstermanager "
        "übernimmt das Compositing) oder starten Sie mit Ihrer Sitzung einen Compositor wie picom; oder "
        "wählen Sie in den Einstellungen von Cinnamon unter „Schreibtisch“ „Keine Schreibtischsymbole“.",
    .plasmaTitle = "Die Live-Szene ist Plasmas Hintergrundbild",
    .plasmaWallpaper =
        "Unter KDE Plasma ist die Live-Szene Plasmas eigenes Hintergrundbild, unter Ihren Symbolen, "
        "Miniprogrammen und Kontrollleisten: Solange Nimbrel läuft, zeigt jeder Schreibtisch das "
        "Hintergrundbild „Nimbrel“, und Ihr eigenes Hintergrundbild kehrt zurück, wenn Sie Nimbrel beenden. "
        "Klicks auf den Schreibtisch bleiben bei Plasma, die Szene reagiert dort nicht darauf.",
    .coveredOther = "Ein anderes Programm zeichnet den Schreibtisch und seine Symbole über die Live-Szene, "
                    "daher erscheint die Szene dort als Standbild. Damit sie sich bewegt, schalten Sie die "
                    "Schreibtischsymbole dieses Programms ab.",
    .coveredBlack =
        "Das Programm, das die Schreibtischsymbole zeichnet, lässt die Live-Szene nur durchscheinen, solange "
        "ein Compositor läuft. Derzeit läuft keiner, daher bleibt alles hinter den Symbolen schwarz. "
        "Um die Live-Szene zu sehen, schalten Sie das Compositing (die Desktop-Effekte) Ihres "
        "Fenstermanagers ein oder starten Sie mit Ihrer Sitzung einen Compositor wie picom.",
    .waylandTitle = "Die Live-Szene kann auf diesem Schreibtisch nicht erscheinen",
    .waylandGnome =
        "GNOME unter Wayland lässt kein Programm von sich aus unter den Schreibtisch zeichnen, daher "
        "erscheint die Szene dort als Standbild des Schreibtischs. Damit sie sich bewegt, schalten Sie in "
        "den Einstellungen „Live-Szene unter GNOME“ ein: Das installiert die GNOME-Shell-Erweiterung von "
        "Nimbrel, die die Szene nach der nächsten Anmeldung als Schreibtischhintergrund zeigt.",
    .waylandOther = "Diese Wayland-Desktop-Umgebung bietet Programmen keinen Weg, unter den Schreibtisch zu "
                    "zeichnen, daher erscheint die Szene dort als Standbild des Schreibtischs. Damit sie "
                    "sich bewegt, nutzen Sie eine Desktop-Umgebung, die ihn bietet, etwa sway oder KDE "
                    "Plasma, oder melden Sie sich in einer X11-Sitzung an.",
    .waylandNoPicture =
        "Diese Wayland-Desktop-Umgebung (etwa weston) bietet Programmen keinen Weg, unter den Schreibtisch "
        "zu zeichnen oder sein Bild zu setzen, daher erscheint die Szene dort nicht, auch nicht als "
        "Standbild: Ihr Schreibtisch behält seinen eigenen Hintergrund. Um die Szene zu sehen, nutzen Sie "
        "eine Desktop-Umgebung, die einen solchen Weg bietet, etwa sway oder KDE Plasma, oder melden Sie "
        "sich in einer X11-Sitzung an.",
};

constexpr DesktopNoticeStrings kFrench{
    .coveredTitle = "Le bureau masque la scène animée",
    .coveredXfce =
        "Le bureau Xfce (xfdesktop) dessine sa propre image et ses icônes par-dessus la scène "
        "animée : la scène y apparaît donc en image fixe. Pour la voir bouger, empêchez xfdesktop "
        "de dessiner le bureau : dans Paramètres > Session et démarrage > Session en cours, réglez "
        "le mode de redémarrage de xfdesktop sur « Jamais » puis quittez-le.",
    .coveredMate =
        "Le gestionnaire de fichiers de MATE (Caja) dessine sa propre image et ses icônes par-dessus "
        "la scène animée : la scène y apparaît donc en image fixe. Pour la voir bouger, désactivez "
        "le bureau de Caja : réglez org.mate.background show-desktop-icons sur false (MATE Tweak > "
        "Bureau > Afficher les icônes du bureau).",
    .coveredLxde =
        "Le gestionnaire de fichiers de LXDE (PCManFM) dessine sa propre image et ses icônes "
        "par-dessus la scène animée : la scène y apparaît donc en image fixe. Pour la voir bouger, "
        "démarrez la session sans le bureau de PCManFM : retirez « @pcmanfm --desktop » du "
        "démarrage automatique de la session.",
    .coveredLxqt =
        "Le bureau de LXQt (PCManFM-Qt) dessine sa propre image et ses icônes par-dessus la scène "
        "animée : la scène y apparaît donc en image fixe à la place de votre fond d’écran (un bureau "
        "réglé sur une couleur unie garde sa couleur). Pour la voir bouger, désactivez le bureau de "
        "LXQt : dans le Centre de configuration LXQt > Paramètres de session > Paramètres de base, "
        "arrêtez le module Bureau et décochez-le.",
    .coveredCinnamon =
        "Les icônes du bureau de Cinnamon (Nemo) ne laissent voir la scène animée que lorsqu’un compositeur "
        "tourne. Aucun ne tourne en ce moment : l’écran derrière les icônes est donc noir. Pour voir la "
        "scène animée, ouvrez la session Cinnamon (son gestionnaire de fenêtres fait la composition) ou "
        "lancez un compositeur comme picom avec votre session ; vous pouvez aussi choisir « Aucune icône sur "
        "le bureau » dans Paramètres système > Bureau.",
    .plasmaTitle = "La scène animée est le fond d’écran de Plasma",
    .plasmaWallpaper = "Sous KDE Plasma, la scène animée est le fond d’écran de Plasma lui-même, sous vos "
                       "icônes, widgets et tableaux de bord : tant que Nimbrel tourne, chaque bureau affiche "
                       "le fond d’écran « Nimbrel », et votre propre fond d’écran revient quand vous quittez "
                       "Nimbrel. Les clics sur le bureau restent à Plasma : la scène n’y répond pas.",
    .coveredOther =
        "Un autre programme dessine le bureau et ses icônes par-dessus la scène animée : la scène "
        "y apparaît donc en image fixe. Pour la voir bouger, désactivez les icônes du bureau de ce "
        "programme.",
    .coveredBlack =
        "Le programme qui dessine les icônes du bureau ne laisse voir la scène animée que lorsqu’un "
        "compositeur tourne. Aucun ne tourne en ce moment : l’écran derrière les icônes est donc noir. Pour "
        "voir la scène animée, activez la composition (les effets de bureau) de votre gestionnaire de "
        "fenêtres ou lancez un compositeur comme picom avec votre session.",
    .waylandTitle = "La scène animée ne peut pas s’afficher sur ce bureau",
    .waylandGnome = "GNOME sous Wayland ne laisse aucun programme dessiner de lui-même sous le bureau : la "
                    "scène y apparaît donc comme image fixe du bureau. Pour la voir bouger, activez « Scène "
                    "animée sous GNOME » dans les Paramètres : cela installe l’extension GNOME Shell de "
                    "Nimbrel, qui affiche la scène en fond du bureau après votre prochaine connexion.",
    .waylandOther =
        "Cet environnement de bureau Wayland n’offre aux programmes aucun moyen de dessiner sous le bureau : "
        "la scène y apparaît donc comme image fixe du bureau. Pour la voir bouger, utilisez un environnement "
        "de bureau qui en offre un, comme sway ou KDE Plasma, ou ouvrez une session X11.",
    .waylandNoPicture = "Cet environnement de bureau Wayland (weston, par exemple) n’offre aux programmes "
                        "aucun moyen de dessiner sous le bureau ni de changer son image : la scène ne peut "
                        "donc pas y apparaître, pas même comme image fixe, et votre bureau garde son propre "
                        "fond. Pour voir la scène, utilisez un environnement de bureau qui offre un tel "
                        "moyen, comme sway ou KDE Plasma, ou ouvrez une session X11.",
};

constexpr DesktopNoticeStrings kSpanish{
    .coveredTitle = "El escritorio tapa la escena animada",
    .coveredXfce =
        "El escritorio de Xfce (xfdesktop) dibuja su propia imagen y sus iconos sobre la escena "
        "animada, así que la escena se ve ahí como una imagen fija. Para verla en movimiento, haz que "
        "xfdesktop deje de dibujar el escritorio: en Ajustes > Sesión e inicio > Sesión actual, "
        "pon el estilo de reinicio de xfdesktop en «Nunca» y ciérralo.",
    .coveredMate =
        "El gestor de archivos de MATE (Caja) dibuja su propia imagen y sus iconos sobre la escena "
        "animada, así que la escena se ve ahí como una imagen fija. Para verla en movimiento, desactiva "
        "el escritorio de Caja: pon org.mate.background show-desktop-icons en false (MATE Tweak > "
        "Escritorio > Mostrar iconos del escritorio).",
    .coveredLxde =
        "El gestor de archivos de LXDE (PCManFM) dibuja su propia imagen y sus iconos sobre la "
        "escena animada, así que la escena se ve ahí como una imagen fija. Para verla en movimiento, "
        "inicia la sesión sin el escritorio de PCManFM: quita «@pcmanfm --desktop» del inicio "
        "automático de la sesión.",
    .coveredLxqt =
        "El escritorio de LXQt (PCManFM-Qt) dibuja su propia imagen y sus iconos sobre la escena "
        "animada, así que la escena se ve ahí como una imagen fija en lugar de tu fondo de pantalla (un "
        "escritorio con un color liso conserva su color). Para verla en movimiento, desactiva el "
        "escritorio de LXQt: en el Centro de configuración de LXQt > Configuración de la sesión > "
        "Configuración básica, detén el módulo Escritorio y desmárcalo.",
    .coveredCinnamon =
        "Los iconos del escritorio de Cinnamon (Nemo) solo dejan ver la escena animada mientras hay un "
        "compositor en marcha. Ahora no hay ninguno, así que la pantalla detrás de los iconos se ve negra. "
        "Para ver la escena animada, inicia la sesión de Cinnamon (su gestor de ventanas hace la "
        "composición) o arranca un compositor como picom con tu sesión; también puedes elegir «Sin iconos en "
        "el escritorio» en Configuración del sistema > Escritorio.",
    .plasmaTitle = "La escena animada es el fondo de Plasma",
    .plasmaWallpaper = "En KDE Plasma la escena animada es el propio fondo de escritorio de Plasma, bajo tus "
                       "iconos, widgets y paneles: mientras Nimbrel está abierto, cada escritorio muestra el "
                       "fondo «Nimbrel», y tu propio fondo vuelve al salir de Nimbrel. Los clics en el "
                       "escritorio siguen siendo de Plasma, así que la escena no responde a ellos.",
    .coveredOther =
        "Otro programa dibuja el escritorio y sus iconos sobre la escena animada, así que la escena "
        "se ve ahí como una imagen fija. Para verla en movimiento, desactiva los iconos del "
        "escritorio de ese programa.",
    .coveredBlack =
        "El programa que dibuja los iconos del escritorio solo deja ver la escena animada mientras hay un "
        "compositor en marcha. Ahora no hay ninguno, así que la pantalla detrás de los iconos se ve negra. "
        "Para ver la escena animada, activa la composición (los efectos de escritorio) de tu gestor de "
        "ventanas o arranca un compositor como picom con tu sesión.",
    .waylandTitle = "La escena animada no puede mostrarse en este escritorio",
    .waylandGnome =
        "GNOME en Wayland no deja que ningún programa dibuje por sí mismo debajo del escritorio, así que la "
        "escena se ve ahí como la imagen fija del escritorio. Para verla en movimiento, activa «Escena "
        "animada en GNOME» en Ajustes: así se instala la extensión de GNOME Shell de Nimbrel, que muestra la "
        "escena "
        "como fondo del escritorio cuando vuelvas a iniciar sesión.",
    .waylandOther = "Este entorno de escritorio Wayland no ofrece a los programas ninguna forma de dibujar "
                    "debajo del escritorio, así que la escena se ve ahí como la imagen fija del escritorio. "
                    "Para verla en movimiento, usa un entorno de escritorio que la ofrezca, como sway o KDE "
                    "Plasma, o inicia una sesión X11.",
    .waylandNoPicture =
        "Este entorno de escritorio Wayland (weston, por ejemplo) no ofrece a los programas ninguna forma de "
        "dibujar debajo del escritorio ni de cambiar su imagen, así que la escena no puede verse ahí, ni "
        "siquiera como imagen fija: tu escritorio conserva su propio fondo. Para ver la escena, usa un "
        "entorno de escritorio que ofrezca esa forma, como sway o KDE Plasma, o inicia una sesión X11.",
};

constexpr DesktopNoticeStrings kBrazilianPortuguese{
    .coveredTitle = "A área de trabalho cobre a cena animada",
    .coveredXfce =
        "A área de trabalho do Xfce (xfdesktop) desenha a própria imagem e os ícones sobre a cena "
        "animada, então a cena aparece ali como uma imagem parada. Para vê-la em movimento, faça o "
        "xfdesktop parar de desenhar a área de trabalho: em Configurações > Sessão e inicialização > "
        "Sessão atual, defina o estilo de reinício do xfdesktop como “Nunca” e encerre-o.",
    .coveredMate =
        "O gerenciador de arquivos do MATE (Caja) desenha a própria imagem e os ícones sobre a cena "
        "animada, então a cena aparece ali como uma imagem parada. Para vê-la em movimento, desligue "
        "a área de trabalho do Caja: defina org.mate.background show-desktop-icons como false (MATE "
        "Tweak > Área de trabalho > Mostrar ícones da área de trabalho).",
    .coveredLxde = "O gerenciador de arquivos do LXDE (PCManFM) desenha a própria imagem e os ícones sobre a "
                   "cena animada, então a cena aparece ali como uma imagem parada. Para vê-la em movimento, "
                   "inicie a sessão sem a área de trabalho do PCManFM: remova “@pcmanfm --desktop” da "
                   "inicialização automática da sessão.",
    .coveredLxqt =
        "A área de trabalho do LXQt (PCManFM-Qt) desenha a própria imagem e os ícones sobre a cena "
        "animada, então a cena aparece ali como uma imagem parada no lugar do seu papel de parede (uma "
        "área de trabalho com cor sólida mantém a cor). Para vê-la em movimento, desative a área de "
        "trabalho do LXQt: no Centro de configuração do LXQt > Configurações da sessão > Configurações "
        "básicas, pare o módulo Área de trabalho e desmarque-o.",
    .coveredCinnamon =
        "Os ícones da área de trabalho do Cinnamon (Nemo) só deixam a cena animada aparecer enquanto um "
        "compositor está rodando. Agora nenhum está rodando, então a tela atrás dos ícones fica preta. Para "
        "ver a cena animada, entre na sessão do Cinnamon (o gerenciador de janelas dela faz a composição) ou "
        "inicie um compositor como o picom com a sua sessão; ou escolha “Sem ícones na área de trabalho” "
        "em Configurações do sistema > Área de trabalho.",
    .plasmaTitle = "A cena animada é o papel de parede do Plasma",
    .plasmaWallpaper = "No KDE Plasma a cena animada é o próprio papel de parede do Plasma, sob seus ícones, "
                       "widgets e painéis: enquanto o Nimbrel está aberto, cada área de trabalho mostra o "
                       "papel de parede “Nimbrel”, e o seu volta quando você sai do Nimbrel. Os cliques na "
                       "área de trabalho continuam com o Plasma, então a cena não responde a eles.",
    .coveredOther =
        "Outro programa desenha a área de trabalho e os ícones sobre a cena animada, então a cena "
        "aparece ali como uma imagem parada. Para vê-la em movimento, desligue os ícones da área "
        "de trabalho desse programa.",
    .coveredBlack =
        "O programa que desenha os ícones da área de trabalho só deixa a cena animada aparecer enquanto um "
        "compositor está rodando. Agora nenhum está rodando, então a tela atrás dos ícones fica preta. Para "
        "ver a cena animada, ligue a composição (os efeitos da área de trabalho) do seu gerenciador de "
        "janelas ou inicie um compositor como o picom com a sua sessão.",
    .waylandTitle = "A cena animada não pode aparecer nesta área de trabalho",
    .waylandGnome =
        "O GNOME no Wayland não deixa nenhum programa desenhar sozinho por baixo da área de trabalho, então "
        "a cena aparece ali como a imagem parada da área de trabalho. Para vê-la em movimento, ative “Cena "
        "animada no GNOME” nas Configurações: isso instala a extensão do GNOME Shell do Nimbrel, que mostra "
        "a cena "
        "como fundo da área de trabalho quando você entrar de novo.",
    .waylandOther = "Este ambiente gráfico Wayland não oferece aos programas um jeito de desenhar por baixo "
                    "da área de trabalho, então a cena aparece ali como a imagem parada da área de trabalho. "
                    "Para vê-la em movimento, use um ambiente gráfico que ofereça isso, como sway ou KDE "
                    "Plasma, ou entre em uma sessão X11.",
    .waylandNoPicture =
        "Este ambiente gráfico Wayland (o weston, por exemplo) não oferece aos programas um jeito de "
        "desenhar por baixo da área de trabalho nem de mudar a imagem dela, então a cena não aparece ali, "
        "nem como imagem parada: a área de trabalho mantém o próprio fundo. Para ver a cena, use um ambiente "
        "gráfico que ofereça isso, como sway ou KDE Plasma, ou entre em uma sessão X11.",
};

constexpr DesktopNoticeStrings kItalian{
    .coveredTitle = "La scrivania copre la scena animata",
    .coveredXfce =
        "La scrivania di Xfce (xfdesktop) disegna la propria immagine e le icone sopra la scena "
        "animata, quindi lì la scena appare come immagine fissa. Per vederla muoversi, fai in modo "
        "che xfdesktop non disegni più la scrivania: in Impostazioni > Sessione e avvio > Sessione "
        "attuale, imposta lo stile di riavvio di xfdesktop su «Mai» e chiudilo.",
    .coveredMate =
        "Il gestore di file di MATE (Caja) disegna la propria immagine e le icone sopra la scena "
        "animata, quindi lì la scena appare come immagine fissa. Per vederla muoversi, disattiva la "
        "scrivania di Caja: imposta org.mate.background show-desktop-icons su false (MATE Tweak > "
        "Scrivania > Mostra icone della scrivania).",
    .coveredLxde =
        "Il gestore di file di LXDE (PCManFM) disegna la propria immagine e le icone sopra la scena "
        "animata, quindi lì la scena appare come immagine fissa. Per vederla muoversi, avvia la "
        "sessione senza la scrivania di PCManFM: togli «@pcmanfm --desktop» dall’avvio automatico "
        "della sessione.",
    .coveredLxqt =
        "La scrivania di LXQt (PCManFM-Qt) disegna la propria immagine e le icone sopra la scena "
        "animata, quindi lì la scena appare come immagine fissa al posto del tuo sfondo (una scrivania "
        "impostata su un colore uniforme mantiene il suo colore). Per vederla muoversi, disattiva la "
        "scrivania di LXQt: nel Centro di configurazione di LXQt > Impostazioni della sessione > "
        "Impostazioni di base, ferma il modulo Scrivania e togli la spunta.",
    .coveredCinnamon =
        "Le icone della scrivania di Cinnamon (Nemo) lasciano vedere la scena animata solo mentre è in "
        "funzione un compositore. Ora non ce n’è nessuno, quindi lo schermo dietro le icone è nero. Per "
        "vedere la scena animata, accedi alla sessione Cinnamon (il suo gestore delle finestre fa la "
        "composizione) o avvia un compositore come picom con la tua sessione; oppure scegli «Nessuna icona "
        "sulla scrivania» in Impostazioni di sistema > Scrivania.",
    .plasmaTitle = "La scena animata è lo sfondo di Plasma",
    .plasmaWallpaper =
        "Su KDE Plasma la scena animata è lo sfondo stesso di Plasma, sotto icone, oggetti e pannelli: "
        "mentre Nimbrel è in esecuzione ogni scrivania mostra lo sfondo «Nimbrel», e il tuo sfondo torna "
        "quando chiudi Nimbrel. I clic sulla scrivania restano a Plasma, quindi la scena non vi risponde.",
    .coveredOther =
        "Un altro programma disegna la scrivania e le sue icone sopra la scena animata, quindi lì "
        "la scena appare come immagine fissa. Per vederla muoversi, disattiva le icone della "
        "scrivania di quel programma.",
    .coveredBlack =
        "Il programma che disegna le icone della scrivania lascia vedere la scena animata solo mentre è in "
        "funzione un compositore. Ora non ce n’è nessuno, quindi lo schermo dietro le icone è nero. Per "
        "vedere la scena animata, attiva la composizione (gli effetti della scrivania) del tuo gestore delle "
        "finestre o avvia un compositore come picom con la tua sessione.",
    .waylandTitle = "La scena animata non può apparire su questa scrivania",
    .waylandGnome =
        "GNOME su Wayland non lascia che un programma disegni da sé sotto la scrivania, quindi "
        "lì la scena appare come immagine fissa della scrivania. Per vederla muoversi, attiva "
        "«Scena animata su GNOME» nelle Impostazioni: così si installa l’estensione di GNOME Shell di "
        "Nimbrel, che mostra la scena come sfondo della scrivania al prossimo accesso.",
    .waylandOther =
        "Questo ambiente desktop Wayland non offre ai programmi alcun modo di disegnare sotto la scrivania, "
        "quindi lì la scena appare come immagine fissa della scrivania. Per vederla muoversi, usa un "
        "ambiente desktop che lo offra, come sway o KDE Plasma, oppure accedi a una sessione X11.",
    .waylandNoPicture =
        "Questo ambiente desktop Wayland (weston, per esempio) non offre ai programmi alcun modo di "
        "disegnare sotto la scrivania né di cambiarne l’immagine, quindi lì la scena non può apparire, "
        "nemmeno come immagine fissa: la scrivania mantiene il proprio sfondo. Per vedere la scena, usa un "
        "ambiente desktop che offra questo modo, come sway o KDE Plasma, oppure accedi a una sessione X11.",
};

} // namespace

DesktopNoticeStrings makeDesktopNoticeStrings(AppLanguage language) {
    return tableForLanguage(language, kEnglish, kKorean, kJapanese, kSimplifiedChinese, kTraditionalChinese,
                            kGerman, kFrench, kSpanish, kBrazilianPortuguese, kItalian);
}

void visitTexts(const DesktopNoticeStrings& s, const LocaleTextVisitor& visit) {
    visit("coveredTitle", s.coveredTitle);
    visit("coveredXfce", s.coveredXfce);
    visit("coveredMate", s.coveredMate);
    visit("coveredLxde", s.coveredLxde);
    visit("coveredLxqt", s.coveredLxqt);
    visit("coveredCinnamon", s.coveredCinnamon);
    visit("plasmaTitle", s.plasmaTitle);
    visit("plasmaWallpaper", s.plasmaWallpaper);
    visit("coveredOther", s.coveredOther);
    visit("coveredBlack", s.coveredBlack);
    visit("waylandTitle", s.waylandTitle);
    visit("waylandGnome", s.waylandGnome);
    visit("waylandOther", s.waylandOther);
    visit("waylandNoPicture", s.waylandNoPicture);
}

void visitLists(const DesktopNoticeStrings&, const LocaleListVisitor&) {}

} // namespace app_locale
