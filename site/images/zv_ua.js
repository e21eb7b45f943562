/*
 * The handset model page: the model list (searched and paged), a new model, a model's edit form
 * and the removal of models. The add and the change answer "OK" or the reason they refused.
 * ASCII only.
 */
_import("kobix.Zavio.FormBox");

jsnx.Tabs = ["\u6240\u6709UA"];

jsnx.UA = new jsnx.List({ key: "SeqId" });

// The four fields of a model form in the box.
jsnx.UA.fields = function () {
    var fields = {};
    var names = ["MobileType", "MobileFace", "ImageWidth", "ImageHeight"];
    for (var i = 0; i < names.length; i++) {
        var control = FormBox.field(names[i]);
        fields[names[i]] = control ? control.value : "";
    }
    return fields;
};

// Posts the box's model; the box closes and the list is fetched again once it is stored.
jsnx.UA.save = function (address) {
    var self = this;
    jsnx.request("POST", address, this.fields(), function (text) {
        text = String(text).replace(/^\s+|\s+$/g, "");
        if (text == "OK") {
            FormBox.close();
            self.reload();
        } else {
            MsgBox.show(MSG_WARNING, text);
        }
    });
};

jsnx.UA.add = function () {
    var self = this;
    var size = document.createElement("span");
    var width = FormBox.input("ImageWidth", "");
    var height = FormBox.input("ImageHeight", "");
    width.style.width = height.style.width = "60px";
    size.appendChild(width);
    size.appendChild(document.createTextNode(" x "));
    size.appendChild(height);
    FormBox.open("\u65b0\u589eUA", FormBox.table([
        ["\u624b\u673a\u7c7b\u578b", FormBox.input("MobileType", "")],
        ["\u624b\u673a\u578b\u53f7", FormBox.input("MobileFace", "")],
        ["\u5c4f\u5e55\u5927\u5c0f", size]
    ]), [
        ["\u786e  \u5b9a", function () {
            self.save(self.url + "?Handle=add");
            return false;
        }],
        ["\u53d6  \u6d88", null]
    ]);
};

// The model's edit form from the page, with its own two buttons.
jsnx.UA.edit = function (key) {
    var self = this;
    jsnx.request("GET", this.url + "?Handle=modify&SeqId=" + encodeURIComponent(key), null, function (html) {
        var body = FormBox.open("\u7f16\u8f91UA", html, []);
        var accept = FormBox.field("Accept");
        var cancel = FormBox.field("Cancel");
        if (accept) accept.onclick = function () { self.save(self.url + "?Handle=modify&SeqId=" + encodeURIComponent(key)); };
        if (cancel) cancel.onclick = function () { FormBox.close(); };
        if (!accept) {
            // Nothing to edit: the page's note and a way out.
            FormBox.open("\u7f16\u8f91UA", body.innerHTML, [["\u5173  \u95ed", null]]);
        }
    });
};

// The row menu: 1 the edit form, 2 the removal.
jsnx.UA.control = function (select, key) {
    var action = select ? select.value : "0";
    if (select) select.value = "0";
    var self = this;
    if (action == "1") {
        this.edit(key);
    } else if (action == "2") {
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u8be5UA\u5417\uff1f", function () {
            self.post("remove", { SeqId: key }, function () { self.reload(); });
        });
    }
};

document.addEventListener("DOMContentLoaded", function () { jsnx.UA.doPage(1); }, false);
