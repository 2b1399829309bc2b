import QtQuick

// The window's rectangle with a card cut out, read even-odd: use it as an item's containmentMask so
// clicks inside the card pass through the backdrop.
//   bounds: the full rectangle (the item's own, 0,0,w,h); cutout: the card's frame in the same space
// A cutout 1 wide or less, or 1 tall or less, cuts nothing; it is clipped to bounds.
QtObject {
    property rect bounds
    property rect cutout

    function contains(point: point): bool {
        const inBounds = point.x >= bounds.x && point.x < bounds.x + bounds.width
                && point.y >= bounds.y && point.y < bounds.y + bounds.height
        if (!inBounds)
            return false
        if (!(cutout.width > 1 && cutout.height > 1))
            return true
        const left = Math.max(cutout.x, bounds.x)
        const top = Math.max(cutout.y, bounds.y)
        const right = Math.min(cutout.x + cutout.width, bounds.x + bounds.width)
        const bottom = Math.min(cutout.y + cutout.height, bounds.y + bounds.height)
        const inHole = right > left && bottom > top
                && point.x >= left && point.x < right && point.y >= top && point.y < bottom
        return !inHole
    }
}
