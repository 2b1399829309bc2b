// GNOME Shell 45 and later: the entry module the shell loads, followed by the extension's logic
// (stage.js).
import Clutter from 'gi://Clutter';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';

import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {BackgroundManager} from 'resource:///org/gnome/shell/ui/background.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class StageBackgroundExtension extends Extension {
    enable() {
        this._stageBackground = new StageBackground();
        this._stageBackground.enable();
    }

    disable() {
        this._stageBackground?.disable();
        this._stageBackground = null;
    }
}

