#
# The windows of the module tree's textual inspectors: module output
# windows, simple and compound modules, and gates. Created by the
# application (window name, geometry), which then writes the widgets named
# below.
#

#---- module output windows
#   .main.text: the trace text of the module and its submodules, written by
#   the application (tags "event" for event banners and "log")

proc create_simplemodulewindow {w geom} {
    modulewindow_create $w $geom
}

proc create_compoundmodulewindow {w geom} {
    modulewindow_create $w $geom
}

proc modulewindow_create {w geom} {
    global rovuv
    inspector_createtoplevel $w $geom 640x380
    inspector_toolseparator $w s1
    inspector_toolbutton $w step step "Run until the next event in this module" [list inspector_run_in_module $w normal]
    inspector_toolbutton $w fast fast "Run fast until the next event in this module" [list inspector_run_in_module $w fast]
    inspector_toolbutton $w stop stop "Stop the simulation (F8)" stop_simulation
    inspector_toolseparator $w s2
    inspector_toolbutton $w clear "" "Clear the window" [list $w.main.text delete 1.0 end] "Clear"
    ttk::frame $w.main -style Panel.TFrame
    text $w.main.text -wrap none -undo 0 -font TkFixedFont -background $rovuv(panel) -foreground $rovuv(text) \
        -borderwidth 0 -padx 8 -pady 6 -insertwidth 0 -cursor arrow -height 16 -width 80 \
        -yscrollcommand [list $w.main.vsb set] -xscrollcommand [list $w.main.hsb set] \
        -selectbackground $rovuv(accentlight) -selectforeground $rovuv(text) -inactiveselectbackground $rovuv(accentlight)
    ttk::scrollbar $w.main.vsb -orient vertical -command [list $w.main.text yview]
    ttk::scrollbar $w.main.hsb -orient horizontal -command [list $w.main.text xview]
    $w.main.text tag configure event -foreground $rovuv(eventfg) -background $rovuv(eventbg) -font RovuvLogBold \
        -spacing1 3
    $w.main.text tag configure log -foreground $rovuv(logfg)
    readonly_text $w.main.text
    grid $w.main.text $w.main.vsb -sticky nsew
    grid $w.main.hsb -sticky ew
    grid rowconfigure $w.main 0 -weight 1
    grid columnconfigure $w.main 0 -weight 1
    pack $w.main -fill both -expand 1
}

# Runs until the next event of the window's module (normal or fast mode).
proc inspector_run_in_module {w mode} {
    if {[is_running]} {
        stop_simulation
        return
    }
    if {![check_runnable]} return
    set_running_display $mode
    if {[catch {cvx_onestepinmodule $w $mode} err]} {log_warning $err}
    set_running_display ""
    run_pending
}

#---- simple and compound modules
#   .nb.info: name dispstr dispstrpt (entries), id state stacksize stackused (labels)
#   .nb.params .nb.gates .nb.vars (object lists), .nb.submods (module list)

proc create_simplemodinspector {w geom} {
    modinspector_create $w $geom 1
}

proc create_compoundmodinspector {w geom} {
    modinspector_create $w $geom 0
}

proc modinspector_create {w geom simple} {
    inspector_createtoplevel $w $geom 640x460
    set ptr [inspector_object $w]
    inspector_toolseparator $w s1
    inspector_toolbutton $w apply "" "Write name and display strings into the module (Enter)" \
        [list inspector_writeback $w] "Apply"
    inspector_toolbutton $w refresh rebuild "Show the module as it is now, dropping changes (F5)" [list inspector_refresh $w]
    inspector_toolseparator $w s2
    inspector_toolbutton $w output msglog "Open the module's output window" [list inspect_object $ptr 3]
    if {![catch {cvx_supported_insp_types $ptr} types] && "As Graphics" in $types} {
        inspector_toolbutton $w graphics tree "Open the module's graphical window" [list inspect_object $ptr 2]
    }
    inspector_toolseparator $w s3
    inspector_toolbutton $w step step "Run until the next event in this module" [list inspector_run_in_module $w normal]
    inspector_toolbutton $w fast fast "Run fast until the next event in this module" [list inspector_run_in_module $w fast]
    inspector_toolbutton $w stop stop "Stop the simulation (F8)" stop_simulation

    ttk::notebook $w.nb
    set f [inspector_form $w.nb.info]
    inspector_row $f name "Name" entry
    inspector_row $f id "Id" label
    if {$simple} {
        inspector_row $f state "State" label
    }
    inspector_row $f dispstr "Display string" entry
    inspector_row $f dispstrpt "Background" entry "display string of the inside"
    if {$simple} {
        inspector_row $f stacksize "Stack" label
        inspector_row $f stackused "Stack used" label
    }
    inspector_form_align $f
    $w.nb add $f -text "General"
    inspector_listpage $w.nb.params {name Name 160 class Class 110 info Value 300}
    $w.nb add $w.nb.params -text "Parameters"
    # values are edited in place: double-click the value, or F2
    multicolumnlistbox_editable $w.nb.params.main.list info [list modinspector_getpar $ptr] \
        [list modinspector_setpar $w $ptr]
    ttk::label $w.nb.params.hint -style Hint.TLabel -padding {8 0} \
        -text "Double-click a value (or press F2) to change it; Enter writes it back."
    pack $w.nb.params.hint -side bottom -fill x -after $w.nb.params.label
    inspector_listpage $w.nb.gates {name Name 160 class Class 110 info Connection 300}
    $w.nb add $w.nb.gates -text "Gates"
    if {$simple} {
        inspector_listpage $w.nb.vars
        $w.nb add $w.nb.vars -text "Contents"
    }
    inspector_listpage $w.nb.submods
    $w.nb add $w.nb.submods -text "Submodules"
    # a compound module is mostly its submodules
    if {!$simple} {$w.nb select $w.nb.submods}
    pack $w.nb -fill both -expand 1 -padx 6 -pady 6
}

#---- gates
#   .main: name dispstr delay error datarate (entries), id trfinish (labels), from to (links)

proc create_gateinspector {w geom} {
    inspector_createtoplevel $w $geom 520x380
    inspector_toolseparator $w s1
    inspector_toolbutton $w apply "" "Write the changes into the gate and its channel (Enter)" \
        [list inspector_writeback $w] "Apply"
    inspector_toolbutton $w refresh rebuild "Show the gate as it is now, dropping changes (F5)" [list inspector_refresh $w]
    set f [inspector_form $w.main]
    inspector_row $f name "Name" entry
    inspector_row $f id "Id" label
    inspector_row $f dispstr "Display string" entry
    inspector_row $f from "Comes from" link
    inspector_row $f to "Goes to" link
    inspector_row $f delay "Delay" entry "s"
    inspector_row $f error "Bit error rate" entry "0 to 1"
    inspector_row $f datarate "Data rate" entry "bit/s"
    inspector_row $f trfinish "Transmission ends" label "s"
    inspector_form_align $f
    ttk::label $f.hint -style Hint.TLabel -wraplength 440 -justify left \
        -text "Delay, bit error rate and data rate belong to the channel of the connection that leaves this gate; setting one on a gate without a channel gives it one."
    grid $f.hint -sticky w -pady {10 0}
    pack $f -fill both -expand 1
}

# A module parameter's value as text, for editing in place.
proc modinspector_getpar {mod par} {
    return [cvx_getmodulepar $mod [cvx_getobjectfullname $par]]
}

# Writes a value typed in place into a module parameter (its type detected
# from the text); the windows then show it.
proc modinspector_setpar {w mod par value} {
    set name [cvx_getobjectfullname $par]
    set rc [catch {cvx_setmodulepar $mod $name $value} err]
    if {[is_running]} {
        catch {cvx_updateinspector $w}
    } else {
        cvx_updateinspectors
    }
    if {$rc} {error $err}
}
