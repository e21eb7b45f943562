/*
 * The advertisement page: the ad list (searched and paged), a new ad, an ad's edit form and the
 * removal of ads. The add and the change answer "OK" or the reason they refused. ASCII only.
 */
_import("kobix.Zavio.FormBox");

jsnx.Tabs = ["\u6240\u6709\u5e7f\u544a"];

jsnx.Ads = new jsnx.List({ key: "SeqId" });

// Link, text, image.
jsnx.Ads.categories = [["0", "\u8fde\u63a5"], ["1", "\u6587\u672c"], ["2", "\u56fe\u7247"]];

// A text ad has no title: the title box is off while the kind is text.
jsnx.Ads.follow = function (select) {
    var title = FormBox.field("Title");
    if (title && select) title.disabled = select.value == "1";
};

// The three fields of the ad form in the box.
jsnx.Ads.fields = function () {
    var fields = {};
    var names = ["Category", "Title", "Content"];
    for (var i = 0; i < names.length; i++) {
        var control = FormBox.field(names[i]);
        fields[names[i]] = control ? control.value : "";
    }
    return fields;
};

// Posts the box's ad; the box closes and the list is fetched again once it is stored.
jsnx.Ads.save = function (address) {
    var self = this;
    jsnx.request("POST", address, this.fields(), function (text) {
        if (text == "OK") {
            FormBox.close();
            self.reload();
        } else {
            MsgBox.show(MSG_WARNING, text);
        }
    });
};

jsnx.Ads.add = function (form) {
    var self = this;
    var category = FormBox.select("Category", this.categories);
    category.onchange = function () { self.follow(this); };
    var content = FormBox.area("Content");
    // "Link title or image address", "link address, text or image link".
    FormBox.open("\u65b0\u589e\u5e7f\u544a", FormBox.table([
        ["\u5e7f\u544a\u7c7b\u578b", category],
        ["\u6807\u9898/\u56fe\u7247", FormBox.input("Title", "")],
        ["\u5730\u5740/\u6587\u672c", content]
    ]), [
        ["\u786e  \u5b9a", function () {
            self.save(self.url + "?Handle=add");
            return false;
        }],
        ["\u53d6  \u6d88", null]
    ]);
};

// The ad's edit form from the page, with its own two buttons.
jsnx.Ads.edit = function (key) {
    var self = this;
    var address = this.url + "?Handle=modify&SeqId=" + encodeURIComponent(key);
    jsnx.request("GET", address, null, function (html) {
        var body = FormBox.open("\u7f16\u8f91\u5e7f\u544a", html, []);
        var accept = FormBox.field("Accept");
        var cancel = FormBox.field("Cancel");
        if (!accept) {
            // A refusal or a vanished ad: the page's note and a way out.
            FormBox.open("\u7f16\u8f91\u5e7f\u544a", body.innerHTML, [["\u5173  \u95ed", null]]);
            return;
        }
        accept.onclick = function () { self.save(address); };
        if (cancel) cancel.onclick = function () { FormBox.close(); };
    });
};

// The row menu: 1 the edit form, 2 the removal.
jsnx.Ads.control = function (select, key) {
    var action = select ? select.value : "0";
    if (select) select.value = "0";
    var self = this;
    if (action == "1") {
        this.edit(key);
    } else if (action == "2") {
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u8be5\u5e7f\u544a\u5417\uff1f", function () {
            self.post("remove", { SeqId: key }, function () { self.reload(); });
        });
    }
};

document.addEventListener("DOMContentLoaded", function () { jsnx.Ads.doPage(1); }, false);
