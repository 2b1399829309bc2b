// The tests open and close the overview through this object on the session bus, and the desktop
// shows at start instead of the overview. The entry file of the running shell's style goes before
// this file and provides Gio and Main.
const INTERFACE = `<node><interface name="org.nimbrel.Test">
  <method name="ShowOverview"/><method name="HideOverview"/>
  <method name="OverviewShown"><arg type="b" direction="out"/></method>
</interface></node>`;

class OverviewHidden {
    enable() {
        this._id = 0;
        if (Main.layoutManager._startingUp)
            this._id = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, {
            ShowOverview: () => Main.overview.show(),
            HideOverview: () => Main.overview.hide(),
            OverviewShown: () => Main.overview.visible && !Main.overview.animationInProgress,
        });
        this._exported.export(Gio.DBus.session, '/org/nimbrel/Test');
    }

    disable() {
        if (this._id)
            Main.layoutManager.disconnect(this._id);
        this._id = 0;
        this._exported?.unexport();
        this._exported = null;
    }
}
