// Nimbrel's live scene, shown by the wallpaper's main item of either Plasma (5 on Qt 5, 6 on Qt 6),
// which hands over two things the engine names in this desktop's settings: the scene's still picture,
// shown while no live frame is there, and the folder where it puts this screen's live frames, one file
// a frame ("frame-<sequence>.ppm", put in place whole by a rename, the older ones removed). The folder
// is watched, so nothing is read while the engine draws no new frame (a covered desktop, a locked
// screen). Frames are decoded off the GUI thread into the hidden one of two pictures, which is shown
// once it is whole. It also tells where Plasma's Folder View shows the desktop's icons over it
// (`iconArea`), so that the engine's clock keeps clear of them. The versioned imports are Qt 5's;
// Qt 6 takes them as well.
import QtQuick 2.15
import Qt.labs.folderlistmodel 2.15

Rectangle {
    id: root
    // Black until a live frame shows, which covers all of it: then no colour of its own, so that
    // Plasma's renderer has one full-size layer less to draw for every frame.
    color: root.live ? "transparent" : "black"

    // File URLs; empty: none.
    property string still: ""
    property string frames: ""
    // Which of the two frame pictures is on screen (0 or 1), and whether one is.
    property int front: 0
    property bool live: false
    // The newest frame that arrived while the hidden picture was still decoding the one before.
    property string waiting: ""
    // Where the desktop's icons lie over the wallpaper: "width height" of it, then "x y width height"
    // of each row of neighbouring icon cells, joined by ";"; empty until Folder View is found.
    property string iconArea: ""
    // Folder View's grid of the desktop's icons (the containment's root view), once found.
    property Item iconView: null

    function findIconView(item, depth) {
        if (!item || depth > 64) {
            return null;
        }
        if (item.isRootView === true && item.cellWidth !== undefined && item.hoveredItem !== undefined &&
            item.contentItem) {
            return item;
        }
        const children = item.children;
        for (let i = 0; i < children.length; ++i) {
            const found = findIconView(children[i], depth + 1);
            if (found) {
                return found;
            }
        }
        return null;
    }

    function measureIcons() {
        if (!iconView || root.width <= 0 || root.height <= 0) {
            return;
        }
        const cells = [];
        const children = iconView.contentItem.children;
        for (let i = 0; i < children.length; ++i) {
            const c = children[i];
            // Folder View's icon delegates say whether they are a blank cell.
            if (c.blank !== false || !c.visible || c.width <= 0 || c.height <= 0) {
                continue;
            }
            const p = c.mapToItem(root, 0, 0);
            const r = {x: Math.round(p.x), y: Math.round(p.y), w: Math.round(c.width), h: Math.round(c.height)};
            if (r.x + r.w > 0 && r.y + r.h > 0 && r.x < root.width && r.y < root.height) {
                cells.push(r);
            }
        }
        cells.sort(function (a, b) { return a.y !== b.y ? a.y - b.y : a.x - b.x; });
        const rows = [];
        for (let i = 0; i < cells.length; ++i) {
            const r = cells[i];
            const last = rows.length > 0 ? rows[rows.length - 1] : null;
            if (last && last.y === r.y && last.h === r.h && r.x <= last.x + last.w + 1) {
                last.w = Math.max(last.w, r.x + r.w - last.x);
            } else {
                rows.push(r);
            }
        }
        const parts = [Math.round(root.width) + " " + Math.round(root.height)];
        for (let i = 0; i < rows.length; ++i) {
            parts.push([rows[i].x, rows[i].y, rows[i].w, rows[i].h].join(" "));
        }
        iconArea = parts.join(";");
    }

    function frameArrived() {
        if (frameFiles.count === 0) {
            live = false;
            return;
        }
        const newest = frameFiles.get(0, "fileURL").toString();
        const back = front === 0 ? frameB : frameA;
        const shown = front === 0 ? frameA : frameB;
        // The folder tells of one frame more than once (its file added, the oldest removed): a frame
        // on screen or on its way is not read again.
        if ((live && shown.source.toString() === newest) ||
            (back.status === Image.Loading && back.source.toString() === newest)) {
            if (waiting === newest) {
                waiting = "";
            }
            return;
        }
        if (back.status === Image.Loading) {
            waiting = newest;
            return;
        }
        waiting = "";
        back.source = newest;
    }

    function frameDecoded(index, picture) {
        if (picture.status === Image.Ready && index !== front) {
            front = index;
            live = frameFiles.count > 0;
        }
        if (picture.status !== Image.Loading && waiting !== "") {
            frameArrived();
        }
    }

    // Folder View is made after its wallpaper: it is looked for until it is there.
    Timer {
        interval: 2000
        repeat: true
        triggeredOnStart: true
        running: root.iconView === null
        onTriggered: {
            let top = root;
            while (top.parent) {
                top = top.parent;
            }
            root.iconView = root.findIconView(top, 0);
            if (root.iconView) {
                iconsMoved.restart();
            }
        }
    }

    // The icons are measured once they have settled after a change.
    Timer {
        id: iconsMoved
        interval: 300
        onTriggered: root.measureIcons()
    }

    onWidthChanged: iconsMoved.restart()
    onHeightChanged: iconsMoved.restart()

    Connections {
        target: root.iconView
        function onCountChanged() { iconsMoved.restart(); }
        function onContentXChanged() { iconsMoved.restart(); }
        function onContentYChanged() { iconsMoved.restart(); }
        function onCellWidthChanged() { iconsMoved.restart(); }
        function onCellHeightChanged() { iconsMoved.restart(); }
    }

    Connections {
        target: root.iconView ? root.iconView.contentItem : null
        function onChildrenRectChanged() { iconsMoved.restart(); }
        function onChildrenChanged() { iconsMoved.restart(); }
    }

    Image {
        anchors.fill: parent
        source: root.still
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        visible: !root.live
    }

    // A folder that did not exist yet when it was first named is looked at again until frames come.
    Timer {
        interval: 3000
        repeat: true
        running: root.frames !== "" && frameFiles.count === 0
        onTriggered: {
            frameFiles.folder = "";
            frameFiles.folder = root.frames;
        }
    }

    onFramesChanged: frameFiles.folder = frames

    FolderListModel {
        id: frameFiles
        folder: root.frames
        nameFilters: ["frame-*.ppm"]
        showDirs: false
        showHidden: false
        sortField: FolderListModel.Name
        sortReversed: true
        onCountChanged: root.frameArrived()
    }

    Connections {
        target: frameFiles
        function onRowsInserted() { root.frameArrived(); }
    }

    Image {
        id: frameA
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        // A frame drawn at the wallpaper's own size is shown pixel for pixel, without filtering.
        smooth: implicitWidth !== width || implicitHeight !== height
        visible: root.live && root.front === 0
        onStatusChanged: root.frameDecoded(0, frameA)
    }

    Image {
        id: frameB
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        smooth: implicitWidth !== width || implicitHeight !== height
        visible: root.live && root.front === 1
        onStatusChanged: root.frameDecoded(1, frameB)
    }
}
