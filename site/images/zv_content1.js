/*
 * The content edit window: the link pickers' sections and the front page its saved answer
 * opens. ASCII only.
 */
_import("kobix.Zavio.FormBox");
document.write('<script language="javascript" src="images/zv_staple0.js"></' + 'script>');
_import("kobix.Zavio.Staple");

// The saved answer opens the content's front page through the window's Simulator.
var Simulator = jsnx.Simulator;

document.addEventListener("DOMContentLoaded", function () {
    jsnx.Staple.load(function () {
        var form = document.getElementById("frmMain");
        if (form && form.elements["LinkChild"] && form.elements["Category"].value == "1") {
            Kernel.setLink(form, "LinkChild", form.elements["LinkParent"].value);
        }
    });
}, false);
