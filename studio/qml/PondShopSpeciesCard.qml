import QtQuick
import QtQuick.Layouts
import Nimbrel.Kit

// One species of the pond's shop: its picture with the badge, its name, price and adopt button.
// A delegate of the pond's shop list; isFull and isAffordable are the engine's rules for its button.
//   sheet: the pond sheet (texts, vm)
MacGlassGroup {
    id: speciesCard
    required property real speciesCode
    required property string name
    required property string badge
    required property real priceCoins
    required property bool isAffordable
    property bool isFull
    property var sheet

    readonly property bool isShort: !isAffordable

    Item {
        width: parent ? parent.width : 0
        height: inner.implicitHeight + 24
        Column {
            id: inner
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            // The badge on its own line above the sprite, so that the fish never covers its text.
            Rectangle {
                width: parent.width
                height: badgeCapsule.visible ? badgeCapsule.height + 78 : 82
                radius: 8
                color: StudioColors.make(9, 13, 24)
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 7
                    width: parent.width
                    height: 68
                    source: speciesCard.sheet.spriteSource(speciesCard.speciesCode)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    smooth: true
                    mipmap: true
                }
                Rectangle {
                    id: badgeCapsule
                    x: 6
                    y: 6
                    visible: badgeText.text.length > 0
                    width: Math.min(badgeText.implicitWidth + 14, parent.width - 12)
                    height: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: StudioColors.white(0.08)
                    Text {
                        id: badgeText
                        x: 7
                        width: parent.width - 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: speciesCard.badge
                        font.family: StudioColors.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: StudioColors.white(0.78)
                        elide: Text.ElideRight
                    }
                }
            }
            Text {
                width: parent.width
                text: speciesCard.name
                font.family: StudioColors.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                width: parent.width
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: {
                        speciesCard.sheet.vm.activeLanguage
                        return speciesCard.sheet.vm.pondPearlsPriceText(speciesCard.priceCoins)
                    }
                    font.family: StudioColors.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: StudioColors.accentGold
                    elide: Text.ElideRight
                }
                MacGlassButton {
                    objectName: "pondSpeciesButton_" + speciesCard.speciesCode
                    title: speciesCard.isFull ? speciesCard.sheet.text("pond.shopFullButton")
                         : speciesCard.isShort ? speciesCard.sheet.text("pond.shopInsufficientButton")
                         : speciesCard.sheet.text("pond.shopAdoptButton")
                    isDisabled: speciesCard.isFull || speciesCard.isShort
                    onClicked: speciesCard.sheet.vm.requestPondAdopt(speciesCard.speciesCode)
                }
            }
        }
    }
}
