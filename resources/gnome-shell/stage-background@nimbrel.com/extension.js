/* Puts the windows of Nimbrel's stages into GNOME Shell's background.
 *
 * A window counts as a stage when its title is the one the engine gives its stages AND the process
 * that owns it is the running engine: the process that holds the engine's single-instance lock
 * (found in /proc/locks by the lock file's device and inode). A window of any other process keeps
 * its place whatever its title says.
 */
'use strict';

const { Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;
const Workspace = imports.ui.workspace;

const STAGE_TITLE = 'Nimbrel Stage';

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

function enginePid() {
    return lockHolder(GLib.build_filenamev([GLib.get_user_cache_dir(), 'com.nimbrel.studio',
        'engine_instance.lock']));
}

class StageBackground {
    constructor() {
        this._stages = new Map(); // Meta.Window -> its actor, moved into the background group
        this._signals = [];
        this._originalIsOverviewWindow = null;
    }

    enable() {
        this._signals.push([global.display,
            global.display.connect('window-created', (display, window) => this._consider(window))]);
        for (const actor of global.get_window_actors())
            this._consider(actor.meta_window);
        const stages = this._stages;
        const original = Workspace.Workspace.prototype._isOverviewWindow;
        this._originalIsOverviewWindow = original;
        Workspace.Workspace.prototype._isOverviewWindow = function (window) {
            return !stages.has(window) && original.call(this, window);
        };
    }

    disable() {
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        for (const window of [...this._stages.keys()])
            this._release(window);
        if (this._originalIsOverviewWindow) {
            Workspace.Workspace.prototype._isOverviewWindow = this._originalIsOverviewWindow;
            this._originalIsOverviewWindow = null;
        }
    }

    _isStage(window) {
        if (!window || window.get_title() !== STAGE_TITLE)
            return false;
        const pid = window.get_pid();
        return pid > 1 && pid === enginePid();
    }

    // A new window has its title and actor a moment after it is created.
    _consider(window) {
        if (!window || this._stages.has(window))
            return;
        const actor = window.get_compositor_private();
        if (!actor) {
            const id = window.connect('shown', () => {
                window.disconnect(id);
                this._consider(window);
            });
            return;
        }
        if (!this._isStage(window))
            return;
        const background = Main.layoutManager._backgroundGroup;
        const parent = actor.get_parent();
        if (parent)
            parent.remove_child(actor);
        background.add_child(actor);
        this._stages.set(window, actor);
        window.stick();
        const unmanaged = window.connect('unmanaged', () => {
            window.disconnect(unmanaged);
            this._stages.delete(window);
        });
    }

    _release(window) {
        const actor = this._stages.get(window);
        this._stages.delete(window);
        if (!actor || !actor.get_parent())
            return;
        actor.get_parent().remove_child(actor);
        global.window_group.add_child(actor);
    }
}

function init() {
    return new StageBackground();
}
