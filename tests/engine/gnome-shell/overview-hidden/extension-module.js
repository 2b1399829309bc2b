// GNOME Shell 45 and later.
import Clutter from 'gi://Clutter';
import GLib from 'gi://GLib';
import Gio from 'gi://Gio';

import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class OverviewHiddenExtension extends Extension {
    enable() {
        this._overviewHidden = new OverviewHidden();
        this._overviewHidden.enable();
    }

    disable() {
        this._overviewHidden?.disable();
        this._overviewHidden = null;
    }
}

