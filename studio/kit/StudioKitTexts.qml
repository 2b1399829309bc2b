pragma Singleton
import QtQuick

// The texts of the active language for the kit's spoken names. The studio's root view keeps `texts`
// bound to the view model's texts; a kit used alone has empty spoken names.
QtObject {
    property var texts: ({})
    // What follows the number of a percentage: "%", or a space and "%" where the active language
    // spaces the sign (the root view keeps it bound).
    property string percentSuffix: "%"

    function percentText(factor) {
        const percent = factor * 100
        return (percent < 0 ? -Math.round(-percent) : Math.round(percent)) + percentSuffix
    }

    function text(key) {
        const value = texts[key]
        return value === undefined ? "" : value
    }
}
