/* Shows the windows of Nimbrel's stages as GNOME Shell's desktop background.
 *
 * Each background actor the shell makes (the desktop's, one per monitor, and the overview's
 * workspace backgrounds) gets a clone of the stage window of its monitor as its child, above the
 * shell's picture and below every window. The stage windows themselves stay hidden, so that no
 * restack can bring them above or below anything; they are desktop windows, which the overview,
 * Alt+Tab and the window list leave out.
 *
 * A window counts as a stage when its title is the one the engine gives its stages AND the process
 * that owns it is the running engine: the process that holds the engine's single-instance lock
 * (found in /proc/locks by the lock file's device and inode). A window of any other process keeps
 * its place whatever its title says.
 *
 * The entry file of the running shell's style goes before this file and provides Clutter, GLib,
 * Gio, Meta, Main and BackgroundManager.
 */

const STAGE_TITLE = 'Nimbrel Stage';

// What covers the background of each monitor, for the engine, which halts a covered stage: the
// monitors (x, y, width, height) where a full-screen window, the lock screen or the overview's app
// grid shows. The extension stays enabled in the lock screen's session mode (its metadata says so),
// so that the engine hears of the lock; it shows nothing there of its own.
//
// The pointer over the desktop's background where a stage shows is told in the Pointer signal, in
// the stage's coordinates (logical pixels): "motion", "leftDown", "leftUp" and "rightDown", as the
// stage would hear it were it under the pointer. The event goes on to the shell as before (its
// desktop menu). On the shell's own connection, so the engine hears only the owner of org.gnome.Shell.
const COVERAGE_PATH = '/com/nimbrel/StageBackground';
const COVERAGE_INTERFACE = `<node>
  <interface name="com.nimbrel.StageBackground">
    <property name="CoveredMonitors" type="a(iiii)" access="read"/>
    <signal name="Pointer">
      <arg name="kind" type="s"/>
      <arg name="x" type="d"/>
      <arg name="y" type="d"/>
    </signal>
  </interface>
</node>`;

// The id of the process that holds an flock on `path`; 0 when none does or it can't be read.
function lockHolder(path) {
    let info;
    try {
        info = Gio.File.new_for_path(path).query_info('unix::device,unix::inode',
            Gio.FileQueryInfoFlags.NOFOLLOW_SYMLINKS, null);
    } catch (e) {
        return 0;
    }
    const device = info.get_attribute_uint32('unix::device');
    const inode = info.get_attribute_uint64('unix::inode');
    const major = (device >>> 8) & 0xfff;
    const minor = (device & 0xff) | ((device >>> 12) & 0xfff00);
    let contents;
    try {
        contents = new TextDecoder().decode(GLib.file_get_contents('/proc/locks')[1]);
    } catch (e) {
        return 0;
    }
    for (const line of contents.split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"
        const fields = line.trim().split(/\s+/);
        if (fields.length < 6 || fields[1] !== 'FLOCK')
            continue;
        const place = fields[5].split(':');
        if (place.length === 3 && parseInt(place[0], 16) === major &&
            parseInt(place[1], 16) === minor && Number(place[2]) === inode)
            return Number(fields[4]);
    }
    return 0;
}

function readEnginePid() {
    return lockHolder(GLib.build_filenamev([GLib.get_user_cache_dir(), 'com.nimbrel.studio',
        'engine_instance.lock']));
}

// Every Meta.BackgroundActor below `actor`.
function backgroundActorsBelow(actor, found) {
    for (const child of actor.get_children()) {
        if (child instanceof Meta.BackgroundActor)
            found.push(child);
        backgroundActorsBelow(child, found);
    }
    return found;
}

class StageBackground {
    constructor() {
        this._stages = new Map();      // Meta.Window -> its actor, hidden while it is a stage
        this._watched = new Map();     // Meta.Window -> its signal ids, for windows not (yet) stages
        this._backgrounds = new Map(); // Meta.BackgroundActor -> the clone it shows, or null
        this._signals = [];
        this._enginePid = null;        // read once per burst of windows, forgotten when idle
        this._originalCreateBackgroundActor = null;
        this._covered = [];
        this._coverage = null;
    }

    enable() {
        this._connect(global.display, 'window-created', (display, window) => this._watch(window));
        this._connect(global.display, 'window-entered-monitor', () => this._refreshClones());
        this._connect(Main.layoutManager, 'monitors-changed', () => this._refreshClones());

        const self = this;
        const original = BackgroundManager.prototype._createBackgroundActor;
        this._originalCreateBackgroundActor = original;
        BackgroundManager.prototype._createBackgroundActor = function (...args) {
            const actor = original.apply(this, args);
            self._adopt(actor);
            return actor;
        };
        for (const actor of backgroundActorsBelow(global.stage, []))
            this._adopt(actor);
        for (const actor of global.get_window_actors())
            this._watch(actor.meta_window);

        const coverage = this;
        this._coverage = Gio.DBusExportedObject.wrapJSObject(COVERAGE_INTERFACE, {
            get CoveredMonitors() {
                return coverage._covered;
            },
        });
        this._coverage.export(Gio.DBus.session, COVERAGE_PATH);
        const update = () => this._updateCoverage();
        this._connect(global.display, 'in-fullscreen-changed', update);
        this._connect(Main.layoutManager, 'monitors-changed', update);
        this._connect(Main.sessionMode, 'updated', update);
        for (const signal of ['showing', 'shown', 'hiding', 'hidden'])
            this._connect(Main.overview, signal, update);
        this._connect(Main.overview.dash.showAppsButton, 'notify::checked', update);
        this._updateCoverage();
        this._leftHeld = false;
        this._connect(global.stage, 'captured-event', (stage, event) => {
            this._tellPointer(event);
            return Clutter.EVENT_PROPAGATE;
        });
    }

    // A desktop background of the window group (not the overview's) that shows a stage, under `event`.
    _desktopBackgroundUnder(event) {
        const actor = global.stage.get_event_actor(event);
        return actor instanceof Meta.BackgroundActor && global.window_group.contains(actor) &&
            this._stageActorOn(actor.monitor) !== null;
    }

    _tellPointer(event) {
        const type = event.type();
        let kind = null;
        if (type === Clutter.EventType.MOTION) {
            if (this._leftHeld || this._desktopBackgroundUnder(event))
                kind = 'motion';
        } else if (type === Clutter.EventType.BUTTON_PRESS) {
            const button = event.get_button();
            if ((button === 1 || button === 3) && this._desktopBackgroundUnder(event)) {
                kind = button === 1 ? 'leftDown' : 'rightDown';
                this._leftHeld = this._leftHeld || button === 1;
            }
        } else if (type === Clutter.EventType.BUTTON_RELEASE) {
            if (event.get_button() === 1 && this._leftHeld) {
                kind = 'leftUp';
                this._leftHeld = false;
            }
        }
        if (!kind)
            return;
        const [x, y] = event.get_coords();
        this._coverage.emit_signal('Pointer', new GLib.Variant('(sdd)', [kind, x, y]));
    }

    _coveredMonitors() {
        const locked = Main.sessionMode.isLocked;
        const appGrid = Main.overview.visible && Main.overview.dash.showAppsButton.checked;
        const covered = [];
        Main.layoutManager.monitors.forEach((monitor, index) => {
            if (locked || global.display.get_monitor_in_fullscreen(index) ||
                (appGrid && index === Main.layoutManager.primaryIndex))
                covered.push([monitor.x, monitor.y, monitor.width, monitor.height]);
        });
        return covered;
    }

    _updateCoverage() {
        const covered = this._coveredMonitors();
        if (JSON.stringify(covered) === JSON.stringify(this._covered))
            return;
        this._covered = covered;
        this._coverage.emit_property_changed('CoveredMonitors', new GLib.Variant('a(iiii)', covered));
    }

    disable() {
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        this._coverage?.unexport();
        this._coverage = null;
        this._covered = [];
        if (this._originalCreateBackgroundActor) {
            BackgroundManager.prototype._createBackgroundActor = this._originalCreateBackgroundActor;
            this._originalCreateBackgroundActor = null;
        }
        for (const window of [...this._watched.keys()])
            this._unwatch(window);
        for (const window of [...this._stages.keys()])
            this._release(window);
        for (const [background, entry] of this._backgrounds) {
            background.disconnect(entry.destroyId);
            entry.clone?.destroy();
        }
        this._backgrounds.clear();
    }

    _connect(object, signal, handler) {
        this._signals.push([object, object.connect(signal, handler)]);
    }

    // The engine's pid, read from /proc/locks at most once until the main loop is idle again.
    _currentEnginePid() {
        if (this._enginePid === null) {
            this._enginePid = readEnginePid();
            GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
                this._enginePid = null;
                return GLib.SOURCE_REMOVE;
            });
        }
        return this._enginePid;
    }

    _isStage(window) {
        if (window.get_title() !== STAGE_TITLE)
            return false;
        const pid = window.get_pid();
        return pid > 1 && pid === this._currentEnginePid();
    }

    // A window's title and actor may come after it is created (on Wayland they always do): it is
    // looked at again whenever either arrives.
    _watch(window) {
        if (!window || this._stages.has(window) || this._watched.has(window))
            return;
        const ids = [
            window.connect('notify::title', () => this._consider(window)),
            window.connect('shown', () => this._consider(window)),
            window.connect('unmanaged', () => this._unwatch(window)),
        ];
        this._watched.set(window, ids);
        this._consider(window);
    }

    _unwatch(window) {
        const ids = this._watched.get(window);
        this._watched.delete(window);
        for (const id of ids ?? [])
            window.disconnect(id);
    }

    _consider(window) {
        const actor = window.get_compositor_private();
        if (!actor || !this._isStage(window))
            return;
        this._unwatch(window);
        const visibleId = actor.connect('notify::visible', () => {
            if (actor.visible)
                actor.hide();
        });
        const unmanagedId = window.connect('unmanaged', () => {
            actor.disconnect(visibleId);
            window.disconnect(unmanagedId);
            this._stages.delete(window);
            this._refreshClones();
        });
        this._stages.set(window, {actor, visibleId, unmanagedId});
        actor.hide();
        this._refreshClones();
    }

    _release(window) {
        const stage = this._stages.get(window);
        this._stages.delete(window);
        stage.actor.disconnect(stage.visibleId);
        window.disconnect(stage.unmanagedId);
        stage.actor.show();
    }

    _adopt(background) {
        if (this._backgrounds.has(background))
            return;
        const destroyId = background.connect('destroy', () => this._backgrounds.delete(background));
        this._backgrounds.set(background, {destroyId, clone: null});
        this._refreshClone(background);
    }

    _stageActorOn(monitor) {
        for (const [window, stage] of this._stages) {
            if (window.get_monitor() === monitor)
                return stage.actor;
        }
        return null;
    }

    _refreshClones() {
        for (const background of this._backgrounds.keys())
            this._refreshClone(background);
    }

    // The background shows the stage of its monitor, filling it.
    _refreshClone(background) {
        const entry = this._backgrounds.get(background);
        const source = this._stageActorOn(background.monitor);
        if (entry.clone && entry.clone.source === source)
            return;
        entry.clone?.destroy();
        entry.clone = null;
        if (!source)
            return;
        entry.clone = new Clutter.Clone({source, reactive: false});
        entry.clone.add_constraint(new Clutter.BindConstraint({
            source: background,
            coordinate: Clutter.BindCoordinate.SIZE,
        }));
        background.add_child(entry.clone);
    }
}
