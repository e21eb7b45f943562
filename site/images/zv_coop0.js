/*
 * What the partner page and the partner setup window share: a box over the page for the forms
 * the partner class serves, posts to the class, and the two section lists with the buttons that
 * move sections between them. The pages load kobix.Zavio.FormBox before it. ASCII only.
 */

// The partner forms' box; its element ids are the ones the partner scripts look for.
var CoopBox = FormBox.create({
    id: "coop_box", bodyId: "coop_box_body", position: "absolute", top: "20px", width: 540
});

var Coop = {
    gb: null,

    // Text percent-encoded as GB2312 bytes, for the fields a handler reads in that code page.
    // The table comes from the browser's own GBK decoder; a character it lacks is sent as "?".
    encodeGb: function (text) {
        if (!this.gb) {
            this.gb = {};
            var decoder = new TextDecoder("gbk");
            var hex = function (n) { return "%" + (n < 16 ? "0" : "") + n.toString(16).toUpperCase(); };
            for (var lead = 0x81; lead <= 0xfe; lead++) {
                for (var trail = 0x40; trail <= 0xfe; trail++) {
                    if (trail == 0x7f) continue;
                    var c = decoder.decode(new Uint8Array([lead, trail]));
                    if (c.length == 1 && c != "\ufffd" && !this.gb[c]) this.gb[c] = hex(lead) + hex(trail);
                }
            }
        }
        var out = "";
        text = String(text);
        for (var i = 0; i < text.length; i++) {
            var ch = text.charAt(i);
            out += ch.charCodeAt(0) < 0x80 ? encodeURIComponent(ch) : (this.gb[ch] || "%3F");
        }
        return out;
    },

    // Posts the fields to the class at address; gb true sends them as GB2312, otherwise as
    // UTF-8. done gets null for "OK" and the reply's text otherwise.
    post: function (address, fields, gb, done) {
        var pairs = [];
        for (var name in fields) {
            if (!Object.prototype.hasOwnProperty.call(fields, name)) continue;
            var value = fields[name] == null ? "" : String(fields[name]);
            pairs.push(encodeURIComponent(name) + "=" + (gb ? this.encodeGb(value) : encodeURIComponent(value)));
        }
        var xhr = new XMLHttpRequest();
        xhr.open("POST", address, true);
        xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        xhr.onreadystatechange = function () {
            if (xhr.readyState != 4) return;
            if (xhr.status != 200) {
                done("\u670d\u52a1\u5668\u672a\u80fd\u5e94\u7b54 (" + (xhr.status || "-") + ")");
                return;
            }
            done(xhr.responseText == "OK" ? null : Coop.text(xhr.responseText));
        };
        xhr.send(pairs.join("&"));
    },

    // A reply as text: a boxed message's words, or the reply itself.
    text: function (reply) {
        var holder = document.createElement("div");
        holder.innerHTML = String(reply);
        return (holder.textContent || "").replace(/^\s+|\s+$/g, "");
    },

    // The selected options of a list.
    picked: function (select) {
        var out = [];
        for (var i = 0; i < select.options.length; i++) {
            if (select.options[i].selected) out.push(select.options[i]);
        }
        return out;
    },

    option: function (value, text) {
        var option = document.createElement("option");
        option.value = String(value);
        option.appendChild(document.createTextNode(text));
        return option;
    }
};

// A list's selection enables the button that moves it; in the setup window, the two copy
// buttons take exactly one chosen section.
function chkStaple(select, move, source, effect) {
    var picked = Coop.picked(select);
    if (move) move.disabled = picked.length == 0;
    if (source) source.disabled = picked.length != 1;
    if (effect) effect.disabled = picked.length != 1;
    if (typeof coopPicked == "function") coopPicked(select, picked);
}

// Moves the selected sections from one list to the other; the system pages stay where their
// check boxes put them.
function moveStaple(button, from, to) {
    var picked = Coop.picked(from);
    for (var i = 0; i < picked.length; i++) {
        picked[i].selected = false;
        if (!picked[i].getAttribute("system")) to.appendChild(picked[i]);
    }
    button.disabled = true;
}
