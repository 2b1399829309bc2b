'use strict';
const {Gio} = imports.gi;
const Main = imports.ui.main;

// The tests open and close the overview through this object on the session bus.
const INTERFACE = `<node><interface name="org.nimbrel.Test">
  <method name="ShowOverview"/><method name="HideOverview"/>
  <method name="OverviewShown"><arg type="b" direction="out"/></method>
</interface></node>`;

let id = 0;
let exported = null;
function init() {
    return {
        enable() {
            if (Main.layoutManager._startingUp)
                id = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
            else
                Main.overview.hide();
            exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, {
                ShowOverview: () => Main.overview.show(),
                HideOverview: () => Main.overview.hide(),
                OverviewShown: () => Main.overview.visible && !Main.overview.animationInProgress,
            });
            exported.export(Gio.DBus.session, '/org/nimbrel/Test');
        },
        disable() {
            if (id)
                Main.layoutManager.disconnect(id);
            id = 0;
            exported?.unexport();
            exported = null;
        },
    };
}
