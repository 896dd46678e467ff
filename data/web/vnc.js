// SPDX-License-Identifier: GPL-3.0-or-later
// The VNC page's side of the bridge: the global `brivane` that the application calls, and the
// messages it posts back ("ready", "status", "credentials", "clipboard"). noVNC draws into
// #screen and talks to the application's local relay, which pipes it to the server.
import RFB from './assets/core/rfb.js';

const screen = document.getElementById('screen');
let rfb = null;
let scaled = true;
let closed = false;

function post(message) {
    window.webkit.messageHandlers.brivane.postMessage(message);
}

// A refused login is followed by noVNC's disconnect: only the first reason counts.
function reportClosed(message, auth) {
    if (closed) return;
    closed = true;
    post({type: 'status', status: 'closed', message, auth: !!auth});
}

function applyScale() {
    if (!rfb) return;
    rfb.scaleViewport = scaled;
    screen.classList.toggle('scroll', !scaled);
}

function end() {
    if (!rfb) return;
    const old = rfb;
    rfb = null;
    old.disconnect();
}

window.brivane = {
    start(options) {
        end();
        closed = false;
        const credentials = {username: options.username || ''};
        // An empty password makes noVNC ask, and the application asks the user.
        if (options.password) credentials.password = options.password;
        const client = new RFB(screen, options.url, {wsProtocols: ['binary', options.token], credentials});
        rfb = client;
        client.background = 'transparent';
        client.viewOnly = !!options.viewOnly;
        client.focusOnClick = true;
        scaled = options.scale !== false;
        applyScale();
        // Events of a client that was stopped or replaced say nothing any more.
        const current = (handler) => (event) => { if (rfb === client) handler(event); };
        client.addEventListener('connect', current(() => {
            post({type: 'status', status: 'connected'});
            client.focus();
        }));
        client.addEventListener('securityfailure', current((event) => {
            const reason = event.detail.reason;
            reportClosed(reason ? 'The server refused the login (' + reason + ').' : 'The server refused the login.', true);
        }));
        client.addEventListener('disconnect', current((event) => {
            rfb = null;
            reportClosed(event.detail.clean ? 'Disconnected.' : 'The connection to the server was lost.');
        }));
        client.addEventListener('credentialsrequired', current(() => post({type: 'credentials'})));
        client.addEventListener('clipboard', current((event) => post({type: 'clipboard', text: event.detail.text})));
    },
    stop() {
        end();
    },
    scale(flag) {
        scaled = !!flag;
        applyScale();
    },
    credentials(options) {
        if (rfb) rfb.sendCredentials({username: options.username || '', password: options.password || ''});
    },
    paste(text) {
        if (rfb && typeof text === 'string') rfb.clipboardPasteFrom(text);
    },
    ctrlAltDel() {
        if (rfb) rfb.sendCtrlAltDel();
    },
    win() {
        if (!rfb) return;
        rfb.sendKey(0xffeb, 'MetaLeft', true);   // XK_Super_L
        rfb.sendKey(0xffeb, 'MetaLeft', false);
    },
};

post({type: 'ready'});
