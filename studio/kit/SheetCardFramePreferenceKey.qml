pragma Singleton
import QtQuick

// How a sheet card's reported frame is kept: the last frame that is not the zero rectangle wins.
QtObject {
    readonly property rect defaultValue: Qt.rect(0, 0, 0, 0)

    function reduce(value: rect, nextValue: rect): rect {
        const isZero = nextValue.x === 0 && nextValue.y === 0 && nextValue.width === 0 && nextValue.height === 0
        return isZero ? value : nextValue
    }
}
