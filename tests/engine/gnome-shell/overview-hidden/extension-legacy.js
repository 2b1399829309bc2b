// GNOME Shell 43 and 44.
'use strict';
const {Clutter, GLib, Gio} = imports.gi;
const Main = imports.ui.main;

function init() {
    return new OverviewHidden();
}

