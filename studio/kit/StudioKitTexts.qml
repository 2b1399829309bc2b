pragma Singleton
import QtQuick

// The texts of the active language for the kit's spoken names. The studio's root view keeps `texts`
// bound to the view model's texts; a kit used alone has empty spoken names.
QtObject {
    property var texts: ({})

    function text(key) {
        const value = texts[key]
        return value === undefined ? "" : value
    }
}
