/*
 * The media library page: the list (category and status filters, order, pages and the rows' and
 * toolbar's actions, making contents from items), the import form's sources, and the section
 * select of the import. ASCII only.
 */
_import("kobix.Zavio.FormBox");
document.write('<script language="javascript" src="images/zv_staple0.js"></' + 'script>');
_import("kobix.Zavio.Staple");
_import("kobix.Zavio.Kernel");

jsnx.Tabs = ["\u7d20\u6750\u5217\u8868", "\u5bfc\u5165\u7d20\u6750"];

jsnx.Matter = new jsnx.List({ url: "admin_matter.asp", key: "SeqId" });

// Every category (0) and every status (100) until the administrator picks one.
jsnx.Matter.category = 0;
jsnx.Matter.stat = 100;

jsnx.Matter.params = function () {
    return {
        Category: this.category,
        Stat: this.stat,
        Sort: ["SeqId", "Hit", "Download"][this.sort] || "SeqId",
        SortType: this.sortType
    };
};

// Hides (0) or restores (1) the ticked items.
jsnx.Matter.changeAll = function (form, type) {
    this.batch(form, "change", { Type: type });
};

jsnx.Matter.removeAll = function (form) {
    this.batch(form, "remove", {}, "\u786e\u5b9a\u8981\u5220\u9664\u9009\u4e2d\u7684\u7d20\u6750\u5417\uff1f\u7d20\u6750\u7684\u6587\u4ef6\u5c06\u4e00\u540c\u5220\u9664\u3002");
};

// A box that asks for the section of the new contents and whether the items make one content
// (with its title) or one content each; done gets the fields.
jsnx.Matter.askContent = function (done) {
    var content = document.createElement("div");
    var select = document.createElement("select");
    select.id = "matter_staple";
    select.className = "sel";
    select.style.width = "240px";
    jsnx.Staple.fill(select, ["0", "\u9009\u62e9\u76ee\u6807\u680f\u76ee"], 0);
    content.appendChild(select);
    content.appendChild(document.createElement("br"));
    var one = document.createElement("input");
    one.type = "checkbox";
    one.id = "matter_combined";
    var label = document.createElement("label");
    label.htmlFor = one.id;
    label.appendChild(document.createTextNode("\u5408\u5e76\u4e3a\u4e00\u6761\u5185\u5bb9\uff0c\u6807\u9898\uff1a"));
    var title = document.createElement("input");
    title.type = "text";
    title.id = "matter_title";
    title.className = "txt";
    title.style.width = "140px";
    content.appendChild(one);
    content.appendChild(label);
    content.appendChild(title);
    StapleBox.open("\u751f\u6210\u5185\u5bb9", content, [["\u786e\u5b9a", function () {
        if (select.value == "0") {
            MsgBox.show(MSG_WARNING, "\u8bf7\u9009\u62e9\u76ee\u6807\u680f\u76ee");
            return false;
        }
        done({ Staple: select.value, Category: one.checked ? 1 : 0, Title: title.value });
        return true;
    }], ["\u53d6\u6d88", null]]);
};

jsnx.Matter.makeContent = function (form) {
    var keys = this.selected(form);
    if (!keys) return this.batch(form, "make", {});
    var self = this;
    this.askContent(function (fields) {
        fields.SeqId = keys;
        self.post("make", fields, function () {
            MsgBox.show(MSG_HINT, "\u5185\u5bb9\u5df2\u751f\u6210");
        });
    });
};

// Deletes every derived picture of the library; the front site makes them again.
jsnx.Matter.cache = function () {
    var self = this;
    MsgBox.ask("\u786e\u5b9a\u8981\u6e05\u7a7a\u6240\u6709\u7d20\u6750\u7684\u7f13\u5b58\u56fe\u7247\u5417\uff1f", function () {
        self.post("cache", {}, function () {
            MsgBox.show(MSG_HINT, "\u7d20\u6750\u7f13\u5b58\u5df2\u6e05\u7a7a");
        });
    });
};

// A row's management select: 1 edit, 2 hide or restore, 3 delete.
jsnx.Matter.control = function (select, id) {
    var choice = select.value;
    var hidden = select.getAttribute("stat") == "1";
    select.value = "0";
    var self = this;
    var done = function () { self.reload(); };
    if (choice == "1") {
        jsnx.Kernel.open("admin_matter.asp?Handle=modify&SeqId=" + id, "zv_matter_" + id, 560, 420);
    } else if (choice == "2") {
        this.post("change", { SeqId: id, Type: hidden ? 1 : 0 }, done);
    } else if (choice == "3") {
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u8fd9\u4e2a\u7d20\u6750\u5417\uff1f\u7d20\u6750\u7684\u6587\u4ef6\u5c06\u4e00\u540c\u5220\u9664\u3002", function () {
            self.post("remove", { SeqId: id }, done);
        });
    }
};

// The import form goes to the hidden frame, except remote addresses: each line is a request of
// its own, answered in plain text.
jsnx.Matter.doImport = function (button) {
    var form = button.form;
    var source = "0";
    var radios = form.elements["Attach"];
    for (var i = 0; i < radios.length; i++) {
        if (radios[i].checked) source = radios[i].value;
    }
    if (source != "2") return Form.submit(button);
    var lines = form.elements["Attach2"].value.split(/\r?\n/);
    var addresses = [];
    for (var j = 0; j < lines.length; j++) {
        var line = lines[j].replace(/^\s+|\s+$/g, "");
        if (line) addresses.push(line);
    }
    if (!addresses.length) {
        MsgBox.show(MSG_WARNING, "\u8bf7\u8f93\u5165\u8fdc\u7a0b\u6587\u4ef6\u7684\u5730\u5740");
        return false;
    }
    button.disabled = true;
    var done = 0;
    var failed = [];
    var next = function () {
        if (done == addresses.length) {
            button.disabled = false;
            if (failed.length) {
                MsgBox.show(MSG_WARNING, failed.join("\n"));
            } else {
                MsgBox.show(MSG_HINT, "\u7d20\u6750\u5bfc\u5165\u5b8c\u6bd5");
            }
            jsnx.Matter.reload();
            return;
        }
        var address = addresses[done++];
        var fields = new FormData();
        fields.append("Attach", "2");
        fields.append("Staple", form.elements["Staple"].value);
        if (form.elements["Keep"].checked) fields.append("Keep", "1");
        fields.append("Place", form.elements["Place"].value);
        fields.append("URL", address);
        var xhr = new XMLHttpRequest();
        xhr.open("POST", "admin_matter.asp?Handle=Add&Option=1", true);
        xhr.onreadystatechange = function () {
            if (xhr.readyState != 4) return;
            var text = xhr.status == 200 ? String(xhr.responseText) : "(" + xhr.status + ")";
            if (text != "OK") failed.push(address + ": " + text);
            next();
        };
        xhr.send(fields);
    };
    next();
    return false;
};

// The import form's sources: 0 the server's files, 1 uploaded files, 2 remote addresses.
function chkAttach(radio) {
    jsnx.Kernel.chooseImportSource(radio);
}

// One more file input for an upload, ten at most, each an item of the form's list.
function addAttach(button) {
    var first = document.getElementById("_attach_1_0_");
    if (!first) return;
    jsnx.Kernel.addImportFile(first.parentNode.parentNode, function (list, input) {
        var item = document.createElement("li");
        item.appendChild(input);
        list.appendChild(item);
    });
}

document.addEventListener("DOMContentLoaded", function () {
    jsnx.Staple.load(function () {
        var form = document.getElementById("frmMain_1");
        if (form) jsnx.Staple.fill(form.elements["Staple"], ["0", "\u9009\u62e9\u60a8\u8981\u5bfc\u5165\u7684\u680f\u76ee"], jsnx.SeqId);
    });
    jsnx.Matter.doPage(1);
}, false);
