/*
 * The administrators page: the captions of its tabs, ticking every row of a list, and the row
 * and list actions of the administrator and group lists, which open the edit pop-ups or post to
 * the page's handlers. ASCII only.
 */
_import("kobix.Zavio.Kernel");

jsnx.Tabs = ["\u7ba1\u7406\u5458\u5217\u8868", "\u7ba1\u7406\u5458\u5206\u7ec4", "\u6dfb\u52a0\u7ba1\u7406\u5458", "\u4fee\u6539\u5bc6\u7801"];

// Ticks (or clears) every row box "SeqId" of the form that holds the check-all box.
function chkAll(obj) {
    var elements = obj.form ? obj.form.elements : [];
    for (var i = 0; i < elements.length; i++) {
        if (elements[i].type == "checkbox" && elements[i].name == "SeqId") elements[i].checked = obj.checked;
    }
}

jsnx.Manager = {
    // The page again on the tab now shown, so that a list shows what a post changed.
    reload: function () {
        location.replace("admin_manager.asp?Option=" + jsnx.Option);
    },

    // The ids of the ticked rows of a form.
    ticked: function (form) {
        var ids = [];
        var elements = form ? form.elements : [];
        for (var i = 0; i < elements.length; i++) {
            var box = elements[i];
            if (box.type == "checkbox" && box.name == "SeqId" && box.checked) ids.push(box.value);
        }
        return ids;
    },

    // Posts to a handler of the page; the list is shown again, after its message if it had one.
    send: function (handle, fields) {
        jsnx.Kernel.post("admin_manager.asp?Handle=" + handle, fields, function (message) {
            if (message == null) {
                jsnx.Manager.reload();
                return;
            }
            MsgBox.show(MSG_WARNING, message);
            MsgBox.doAccept(jsnx.Manager.reload, true);
        });
    },

    // The action select of an administrator row: 1 edit, 2 disable or enable (by its "stat"), 3 remove.
    control: function (select, id) {
        var action = select.value;
        var disabled = select.getAttribute("stat") == "1";
        select.selectedIndex = 0;
        if (action == "1") {
            jsnx.Kernel.open("admin_manager.asp?Handle=Modify&SeqId=" + id, "ZVManager", 460, 280);
        } else if (action == "2") {
            this.send("Change", { Type: disabled ? 1 : 0, SeqId: id });
        } else if (action == "3") {
            this.send("Remove", { SeqId: id });
        }
    },

    // Disables (0) or enables (1) the ticked administrators.
    changeAll: function (button, type) {
        var ids = this.ticked(button.form);
        if (!ids.length) {
            MsgBox.show(MSG_WARNING, "\u8bf7\u5148\u9009\u62e9\u7ba1\u7406\u5458");
            return;
        }
        this.send("Change", { Type: type, SeqId: ids.join(",") });
    },

    removeAll: function (button) {
        var ids = this.ticked(button.form);
        if (!ids.length) {
            MsgBox.show(MSG_WARNING, "\u8bf7\u5148\u9009\u62e9\u7ba1\u7406\u5458");
            return;
        }
        this.send("Remove", { SeqId: ids.join(",") });
    }
};

jsnx.Group = {
    add: function (button) {
        jsnx.Kernel.open("admin_manager.asp?Handle=Group.Add", "ZVGroup", 640, 600);
    },

    // The action select of a group row: 1 edit, 3 remove.
    control: function (select, id) {
        var action = select.value;
        select.selectedIndex = 0;
        if (action == "1") {
            jsnx.Kernel.open("admin_manager.asp?Handle=Group.Modify&GroupId=" + id, "ZVGroup", 640, 600);
        } else if (action == "3") {
            jsnx.Manager.send("Group.Remove", { SeqId: id });
        }
    },

    removeAll: function (form) {
        var ids = jsnx.Manager.ticked(form);
        if (!ids.length) {
            MsgBox.show(MSG_WARNING, "\u8bf7\u5148\u9009\u62e9\u7ba1\u7406\u5458\u5206\u7ec4");
            return;
        }
        jsnx.Manager.send("Group.Remove", { SeqId: ids.join(",") });
    }
};
