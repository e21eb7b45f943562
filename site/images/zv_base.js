/*
 * The script of the site settings page (admin_base.asp): the names of its six tabs, the plug-in
 * switches, the download sizes, the colour palette, the preview box of the site's pictures and
 * sound, the calls that remove a site file or clear the front site's stored pages, and the
 * editors of the IP rule and the refused handsets. Kept in ASCII (Chinese as \u escapes)
 * because the page loads it without a charset.
 */

jsnx.Tabs = ["\u57fa\u672c\u914d\u7f6e", "\u9996\u9875\u914d\u7f6e", "\u63d2\u4ef6\u914d\u7f6e", "\u4e0a\u4f20\u4e0b\u8f7d", "IP\u8bbf\u95ee\u89c4\u5219", "\u7528\u6237\u7ec8\u7aef\u89c4\u5219"];

// Enables the fields a plug-in's switch governs while it is on: chkModule(this, field, ...).
function chkModule(toggle) {
    for (var i = 1; i < arguments.length; i++) {
        if (arguments[i]) arguments[i].disabled = !toggle.checked;
    }
}

// The automatic size (DownType 0) takes the largest width and height, a list (1) its own sizes.
function CheckDown(form, value) {
    var list = String(value) == "1";
    form.DownWidth.disabled = list;
    form.DownHeight.disabled = list;
    form.DownConfig.disabled = !list;
}

function zv_isColor(text) {
    return /^#[0-9a-fA-F]{6}$/.test(text);
}

// Shows a typed colour on the palette icon as soon as it is one.
function autoSetColor(input, iconId) {
    var icon = document.getElementById(iconId);
    if (!icon) return;
    var value = input.value.replace(/^\s+|\s+$/g, "");
    icon.style.backgroundColor = zv_isColor(value) ? value : "";
    icon.style.cursor = zv_isColor(value) ? "pointer" : "";
}

// The palette under the icon; a click on a colour puts it into the form's field.
function getPalette(icon, formId, field) {
    var old = document.getElementById("zv_palette");
    if (old) {
        old.parentNode.removeChild(old);
        if (old.zvFor == icon) return;
    }
    var form = document.getElementById(formId);
    var input = form ? form.elements[field] : null;
    if (!input) return;
    var palette = document.createElement("div");
    palette.id = "zv_palette";
    palette.zvFor = icon;
    palette.style.cssText = "position:absolute;z-index:9000;background-color:#FFFFFF;border:1px solid #000000;padding:2px;line-height:0";
    var steps = ["00", "33", "66", "99", "CC", "FF"];
    for (var r = 0; r < 6; r++) {
        for (var g = 0; g < 6; g++) {
            for (var b = 0; b < 6; b++) {
                var color = "#" + steps[r] + steps[g] + steps[b];
                var cell = document.createElement("span");
                cell.title = color;
                cell.style.cssText = "display:inline-block;width:10px;height:10px;margin:0 1px 1px 0;cursor:pointer;background-color:" + color;
                cell.onclick = (function (c) {
                    return function () {
                        input.value = c;
                        autoSetColor(input, icon.id);
                        palette.parentNode.removeChild(palette);
                    };
                })(color);
                palette.appendChild(cell);
            }
            if (g % 2 == 1) palette.appendChild(document.createElement("br"));
        }
    }
    var box = icon.getBoundingClientRect();
    palette.style.left = (box.left + window.pageXOffset) + "px";
    palette.style.top = (box.bottom + window.pageYOffset + 2) + "px";
    document.body.appendChild(palette);
}

// The preview of a site file: a picture in a box over the page, a sound as a link to it.
var ImageBox = {
    show: function (src) {
        ImageBox.hide();
        var box = document.createElement("div");
        box.id = "zv_imagebox";
        box.style.cssText = "position:fixed;left:50%;top:20%;width:360px;margin-left:-180px;z-index:9000;" +
            "background-color:#F4F6FA;border:1px solid #000000;font-size:12px;text-align:center";
        var head = document.createElement("div");
        head.style.cssText = "height:22px;line-height:22px;padding:0 6px;background-color:#A2ADC4;" +
            "border-bottom:1px solid #000000;font-weight:bold;text-align:left";
        head.appendChild(document.createTextNode("\u9884\u89c8"));
        box.appendChild(head);
        var body = document.createElement("div");
        body.style.cssText = "padding:10px;overflow:auto;max-height:300px";
        // The file is replaced under the same name, so the browser's copy may be an old one.
        var fresh = src + "?t=" + new Date().getTime();
        if (/\.(gif|jpe?g|png|bmp)$/i.test(src)) {
            var img = document.createElement("img");
            img.src = fresh;
            img.style.maxWidth = "330px";
            body.appendChild(img);
        } else {
            var link = document.createElement("a");
            link.href = fresh;
            link.target = "_blank";
            link.appendChild(document.createTextNode("\u64ad\u653e\u6216\u4e0b\u8f7d " + src));
            body.appendChild(link);
        }
        box.appendChild(body);
        var foot = document.createElement("div");
        foot.style.cssText = "padding:0 0 8px 0";
        var close = document.createElement("input");
        close.type = "button";
        close.className = "btn";
        close.value = "\u5173\u95ed";
        close.onclick = ImageBox.hide;
        foot.appendChild(close);
        box.appendChild(foot);
        document.body.appendChild(box);
    },

    hide: function () {
        var box = document.getElementById("zv_imagebox");
        if (box) box.parentNode.removeChild(box);
    },

    // The icon lights up under the mouse.
    filter: function (element, on) {
        element.style.opacity = on ? "0.6" : "";
    }
};

// Posts to the settings page's own answers; a reply is "1" or "0" and a message. fn runs with
// the message of a "1"; any other reply is shown as a warning.
function zv_basePost(handle, body, fn) {
    var xhr = new XMLHttpRequest();
    xhr.open("POST", "admin_base.asp?Handle=" + handle, true);
    xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    if (xhr.overrideMimeType) xhr.overrideMimeType("text/plain; charset=utf-8");
    xhr.onreadystatechange = function () {
        if (xhr.readyState != 4) return;
        var text = xhr.status == 200 ? String(xhr.responseText) : "";
        if (text.charAt(0) == "1") {
            fn(text.substring(1));
        } else {
            MsgBox.show(MSG_WARNING, text ? text.substring(1) : "\u670d\u52a1\u5668\u6ca1\u6709\u5e94\u7b54\uff08" + xhr.status + "\uff09");
        }
    };
    xhr.send(body);
}

// Removes a site file and its setting; its preview and delete icons go with it.
function rpc_call_remove_file(kind, name, index, imgId, btnId) {
    var body = "Kind=" + encodeURIComponent(kind) + "&Name=" + encodeURIComponent(name) +
        "&Index=" + encodeURIComponent(index);
    zv_basePost("RemoveFile", body, function (message) {
        ImageBox.hide();
        var ids = [imgId, btnId];
        for (var i = 0; i < ids.length; i++) {
            var icon = document.getElementById(ids[i]);
            if (icon) icon.parentNode.removeChild(icon);
        }
        MsgBox.show(MSG_HINT, message);
    });
}

// Drops the front site's stored pages of a kind: "index", "staple" or "content".
function delCache(kind) {
    zv_basePost("ClearCache", "Kind=" + encodeURIComponent(kind), function (message) {
        MsgBox.show(MSG_HINT, message);
    });
}

// The editor of rule 1 shows the addresses let in, that of rule 2 those refused.
function SetIPRule(select) {
    var rule = select.value;
    var divs = ["IP_DIV0", "IP_DIV1"];
    for (var i = 0; i < divs.length; i++) {
        var div = document.getElementById(divs[i]);
        if (div) div.style.display = rule == String(i + 1) ? "" : "none";
    }
}

// The delete button of a list works while an entry is selected.
function ChkSelect(select, button) {
    if (button) button.disabled = select.selectedIndex < 0;
}

function zv_trim(text) {
    return String(text).replace(/^\s+|\s+$/g, "");
}

function zv_hasOption(select, value) {
    for (var i = 0; i < select.options.length; i++) {
        if (select.options[i].value.toLowerCase() == value.toLowerCase()) return true;
    }
    return false;
}

function zv_addOption(select, input, value) {
    if (zv_hasOption(select, value)) {
        MsgBox.show(MSG_WARNING, "\u5217\u8868\u4e2d\u5df2\u7ecf\u6709" + value);
        return;
    }
    select.options[select.options.length] = new Option(value, value);
    input.value = "";
}

function zv_removeSelected(select, button) {
    for (var i = select.options.length - 1; i >= 0; i--) {
        if (select.options[i].selected) select.remove(i);
    }
    if (button) button.disabled = true;
}

// Four parts of 0 to 255, the last two of which may be "*" ("192.168.*.*", "10.0.0.*").
function zv_isIPRule(text) {
    var parts = text.split(".");
    if (parts.length != 4) return false;
    var wild = false;
    for (var i = 0; i < 4; i++) {
        if (parts[i] == "*" && i >= 2) {
            wild = true;
            continue;
        }
        if (wild || !/^\d{1,3}$/.test(parts[i]) || parseInt(parts[i], 10) > 255) return false;
    }
    return true;
}

function AddIPRule(select, input) {
    var value = zv_trim(input.value);
    if (!zv_isIPRule(value)) {
        MsgBox.show(MSG_WARNING, "\u8bf7\u8f93\u5165\u6b63\u786e\u7684IP\u5730\u5740\uff0c\u4f8b\u5982\uff1a192.168.0.1\u6216192.168.*.*");
        return;
    }
    zv_addOption(select, input, value);
}

function DelIPRule(select, button) {
    zv_removeSelected(select, button);
}

// A handset's identifier; "|" and "," would split it when the list is stored.
function AddUARule(select, input) {
    var value = zv_trim(input.value);
    if (!value || /[|,]/.test(value)) {
        MsgBox.show(MSG_WARNING, "\u8bf7\u8f93\u5165\u7ec8\u7aef\u6807\u8bc6\uff0c\u4e0d\u80fd\u542b\u6709|\u548c,");
        return;
    }
    zv_addOption(select, input, value);
}

function DelUARule(select, button) {
    zv_removeSelected(select, button);
}

// The whole list is posted: every entry is selected before the form goes.
function zv_selectAll(select) {
    if (!select) return;
    for (var i = 0; i < select.options.length; i++) select.options[i].selected = true;
}

function IPSubmit(button) {
    zv_selectAll(button.form.IPRule0);
    zv_selectAll(button.form.IPRule1);
    return Form.submit(button);
}

function UASubmit(button) {
    zv_selectAll(button.form.UARule);
    return Form.submit(button);
}
