/*
 * The console's window and request helpers: pop-up windows of a console page, and posts to a
 * console handler that answers with a short text ("OK" or a message). ASCII only.
 */
if (!jsnx.Kernel) jsnx.Kernel = {
    // A console pop-up, one window per name, centred on the screen and given the focus.
    open: function (address, name, width, height) {
        var left = Math.max(0, Math.round((screen.availWidth - width) / 2));
        var top = Math.max(0, Math.round((screen.availHeight - height) / 3));
        var win = window.open(address, name, "width=" + width + ",height=" + height + ",left=" + left +
            ",top=" + top + ",resizable=yes,scrollbars=yes,status=no,toolbar=no,menubar=no,location=no");
        if (win) win.focus();
        return win;
    },

    // A handler's reply as plain text: its "<br/>" line breaks as new lines, its entities read.
    replyText: function (reply) {
        var area = document.createElement("textarea");
        area.innerHTML = String(reply).replace(/<br\s*\/?>/gi, "\n");
        return area.value.replace(/^\s+|\s+$/g, "");
    },

    // Posts the fields (ASCII values: ids and numbers) and calls done with null for the reply
    // "OK" and with the message otherwise.
    post: function (address, fields, done) {
        var body = [];
        for (var name in fields) {
            if (fields.hasOwnProperty(name)) body.push(encodeURIComponent(name) + "=" + encodeURIComponent(fields[name]));
        }
        var request = new XMLHttpRequest();
        request.open("POST", address, true);
        request.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        request.onreadystatechange = function () {
            if (request.readyState != 4) return;
            if (request.status != 200) {
                done("\u670d\u52a1\u5668\u6ca1\u6709\u5b8c\u6210\u8bf7\u6c42 (" + request.status + ")");
                return;
            }
            var text = jsnx.Kernel.replyText(request.responseText);
            done(text == "OK" ? null : text);
        };
        request.send(body.join("&"));
    },

    // The media import form's sources (0 the server's files, 1 uploaded files, 2 remote
    // addresses): only the chosen source's fields can be filled in.
    chooseImportSource: function (radio) {
        var form = radio.form;
        var chosen = parseInt(radio.value, 10);
        var files = form.elements["Attach1"];
        if (files && files.tagName) files = [files];
        for (var i = 0; files && i < files.length; i++) files[i].disabled = chosen != 1;
        var add = document.getElementById("_attach_1_");
        if (add) add.disabled = chosen != 1;
        var remote = document.getElementById("_attach_2_");
        if (remote) remote.disabled = chosen != 2;
    },

    // One more file input "Attach1" in the import form, ten at most. The forms lay their inputs
    // out apart: list is the element holding them, and place puts the new input into it.
    addImportFile: function (list, place) {
        var first = document.getElementById("_attach_1_0_");
        var count = list.getElementsByTagName("input").length;
        if (count >= 10) {
            MsgBox.show(MSG_HINT, "\u6700\u591a\u53ea\u80fd\u5bfc\u516510\u4e2a\u6587\u4ef6");
            return;
        }
        var input = document.createElement("input");
        input.type = "file";
        input.name = "Attach1";
        input.id = "_attach_1_" + count + "_";
        input.className = first.className;
        input.style.width = "300px";
        place(list, input);
    }
};

// The member who published a content or a media item, on the members page.
function getUserDetail(id) {
    jsnx.Kernel.open("admin_user.asp?Handle=detail&UserId=" + encodeURIComponent(id), "ZVUserDetail", 520, 600);
}
