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
    }
};
