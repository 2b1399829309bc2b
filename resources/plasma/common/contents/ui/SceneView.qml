// Nimbrel's live scene, shown by the wallpaper's main item of either Plasma (5 on Qt 5, 6 on Qt 6),
// which hands over two things the engine names in this desktop's settings: the scene's still picture,
// shown while no live frame is there, and the folder where it puts this screen's live frames, one file
// a frame ("frame-<sequence>.ppm", put in place whole by a rename, the older ones removed). The folder
// is watched, so nothing is read while the engine draws no new frame (a covered desktop, a locked
// screen). Frames are decoded off the GUI thread into the hidden one of two pictures, which is shown
// once it is whole. The versioned imports are Qt 5's; Qt 6 takes them as well.
import QtQuick 2.15
import Qt.labs.folderlistmodel 2.15

Rectangle {
    id: root
    color: "black"

    // File URLs; empty: none.
    property string still: ""
    property string frames: ""
    // Which of the two frame pictures is on screen (0 or 1), and whether one is.
    property int front: 0
    property bool live: false
    // The newest frame that arrived while the hidden picture was still decoding the one before.
    property string waiting: ""

    function frameArrived() {
        if (frameFiles.count === 0) {
            live = false;
            return;
        }
        const newest = frameFiles.get(0, "fileURL").toString();
        const back = front === 0 ? frameB : frameA;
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
        smooth: true
        visible: root.live && root.front === 0
        onStatusChanged: root.frameDecoded(0, frameA)
    }

    Image {
        id: frameB
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        smooth: true
        visible: root.live && root.front === 1
        onStatusChanged: root.frameDecoded(1, frameB)
    }
}
