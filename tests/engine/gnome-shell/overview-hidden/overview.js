// The tests open and close the overview, its app grid and the lock screen's session mode (the lock
// screen itself needs GDM) through this object on the session bus, and click with a pointer of their
// own; the desktop shows at start instead of the overview. The entry file of the running shell's style goes before this file and provides Clutter,
// GLib, Gio and Main.
const INTERFACE = `<node><interface name="org.nimbrel.Test">
  <method name="ShowOverview"/><method name="HideOverview"/><method name="ShowAppGrid"/>
  <method name="OverviewShown"><arg type="b" direction="out"/></method>
  <method name="AppGridShown"><arg type="b" direction="out"/></method>
  <method name="OverviewHidden"><arg type="b" direction="out"/></method>
  <method name="Lock"/><method name="Unlock"/>
  <method name="Click"><arg type="i" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="in"/></method>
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
            ShowAppGrid: () => Main.overview.showApps(),
            OverviewShown: () => Main.overview.visible && !Main.overview.animationInProgress,
            AppGridShown: () => Main.overview.visible && !Main.overview.animationInProgress &&
                Main.overview.dash.showAppsButton.checked,
            OverviewHidden: () => !Main.overview.visible,
            Lock: () => Main.sessionMode.pushMode('unlock-dialog'),
            Unlock: () => Main.sessionMode.popMode('unlock-dialog'),
            Click: (x, y, button) => this._click(x, y, button),
        });
        this._exported.export(Gio.DBus.session, '/org/nimbrel/Test');
    }

    // A press and release of `button` (1 the left, 3 the right) at (x, y) of the stage.
    _click(x, y, button) {
        if (!this._pointer) {
            const seat = Clutter.get_default_backend().get_default_seat();
            this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        }
        const time = GLib.get_monotonic_time();
        this._pointer.notify_absolute_motion(time, x, y);
        this._pointer.notify_button(time, button, Clutter.ButtonState.PRESSED);
        this._pointer.notify_button(time + 1000, button, Clutter.ButtonState.RELEASED);
    }

    disable() {
        this._pointer = null;
        if (this._id)
            Main.layoutManager.disconnect(this._id);
        this._id = 0;
        this._exported?.unexport();
        this._exported = null;
    }
}
