'use strict';
const Main = imports.ui.main;
let id = 0;
function init() {
    return {
        enable() {
            if (Main.layoutManager._startingUp)
                id = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
            else
                Main.overview.hide();
        },
        disable() {
            if (id)
                Main.layoutManager.disconnect(id);
            id = 0;
        },
    };
}
