// GNOME Shell 43 and 44: the entry the shell loads, followed by the extension's logic (stage.js).
'use strict';

const {Clutter, Gio, GLib, Meta} = imports.gi;
const Main = imports.ui.main;
const {BackgroundManager} = imports.ui.background;

function init() {
    return new StageBackground();
}

