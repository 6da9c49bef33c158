#
# The main window's dialogs: choosing a network or run, loading files,
# running until a limit, the simulation options, finding objects, the
# message log and the about box.
#

# A dialog toplevel with a content frame ($w.f) and a button row ($w.b).
proc dialog_create {w title} {
    catch {destroy $w}
    toplevel $w
    wm title $w $title
    wm transient $w .
    wm resizable $w 0 0
    ttk::frame $w.f -padding {14 12}
    ttk::frame $w.b -padding {14 0 14 12}
    pack $w.f -fill both -expand 1
    pack $w.b -fill x
    bind $w <Escape> [list destroy $w]
    return $w
}

# OK and Cancel buttons; OK runs okcmd and closes the dialog if it returns 1.
proc dialog_buttons {w okcmd {oktext OK}} {
    ttk::button $w.b.cancel -text Cancel -command [list destroy $w]
    ttk::button $w.b.ok -text $oktext -default active -command [list dialog_ok $w $okcmd]
    pack $w.b.cancel $w.b.ok -side right -padx {6 0}
    bind $w <Return> [list dialog_ok $w $okcmd]
}

proc dialog_ok {w okcmd} {
    if {[uplevel #0 $okcmd]} {
        destroy $w
    }
}

#---- networks and runs

proc network_names {} {
    set names {}
    foreach ptr [cvx_getchildobjects [cvx_object_networks]] {
        lappend names [cvx_getobjectfullname $ptr]
    }
    return [lsort -dictionary $names]
}

# The numbers of the [Run N] sections of the ini file, in order.
proc ini_run_numbers {} {
    set runs {}
    foreach section [cvx_getinisectionnames] {
        if {[regexp {^Run ([0-9]+)$} $section -> n]} {
            lappend runs $n
        }
    }
    return [lsort -integer -unique $runs]
}

proc new_network_dialog {} {
    if {[is_running]} {
        when_stopped new_network_dialog
        return
    }
    set names [network_names]
    set w [dialog_create .newnet "New Network"]
    ttk::label $w.f.l -text "Set up an instance of the network:"
    ttk::combobox $w.f.c -values $names -textvariable ::rovuv_newnet -width 36
    if {![info exists ::rovuv_newnet] || $::rovuv_newnet ni $names} {
        set ::rovuv_newnet [lindex $names 0]
    }
    pack $w.f.l -anchor w -pady {0 6}
    pack $w.f.c -fill x
    dialog_buttons $w {new_network_ok}
    dialog_place $w
    focus $w.f.c
}

proc new_network_ok {} {
    set name [string trim $::rovuv_newnet]
    if {$name eq ""} {return 0}
    after idle [list cvx_newnetwork $name]
    after idle update_state_display
    after idle open_network_window
    return 1
}

proc new_run_dialog {} {
    if {[is_running]} {
        when_stopped new_run_dialog
        return
    }
    set runs [ini_run_numbers]
    set items {}
    foreach n $runs {
        set desc [cvx_getinientryasstring "Run $n" description]
        set net [cvx_getinientryasstring "Run $n" network]
        if {$net eq ""} {set net [cvx_getinientryasstring General network]}
        set item "$n"
        if {$net ne ""} {append item "  \u2013  $net"}
        if {$desc ne ""} {append item "  ($desc)"}
        lappend items $item
    }
    if {[llength $items] == 0} {
        set net [cvx_getinientryasstring General network]
        set items [list "1  \u2013  [expr {$net eq "" ? "network of \[General\]" : $net}]"]
    }
    set w [dialog_create .newrun "New Run"]
    ttk::label $w.f.l -text "Set up the run (a \[Run n\] section of [file tail [cvx_getfilename ini]]):"
    ttk::combobox $w.f.c -values $items -textvariable ::rovuv_newrun -width 44
    set ::rovuv_newrun [lindex $items 0]
    pack $w.f.l -anchor w -pady {0 6}
    pack $w.f.c -fill x
    dialog_buttons $w {new_run_ok}
    dialog_place $w
    focus $w.f.c
}

proc new_run_ok {} {
    if {![regexp {^\s*([0-9]+)} $::rovuv_newrun -> n]} {
        bell
        return 0
    }
    after idle [list cvx_newrun $n]
    after idle update_state_display
    after idle open_network_window
    return 1
}

proc load_ned_file {} {
    if {[is_running]} {
        when_stopped load_ned_file
        return
    }
    set file [tk_getOpenFile -parent . -title "Load NED File" \
                  -filetypes {{{NED files} {.ned}} {{All files} *}}]
    if {$file eq ""} return
    cvx_loadnedfile $file
    log_note "NED file loaded: $file"
}

proc load_library {} {
    if {[is_running]} {
        when_stopped load_library
        return
    }
    set file [tk_getOpenFile -parent . -title "Load Library" \
                  -filetypes {{{Shared libraries} {.so}} {{All files} *}}]
    if {$file eq ""} return
    # the library is named without its suffix
    if {[file extension $file] eq ".so"} {set file [file rootname $file]}
    if {[catch {cvx_loadlib $file} err]} {
        messagebox {Error} $err error ok
        return
    }
    log_note "Library loaded: $file.so"
}

proc create_snapshot {} {
    if {[cvx_getsimulationstate] eq "SIM_NONET"} {
        messagebox {Confirm} {No network has been set up.} info ok
        return
    }
    set ::cvx(snapshotlabel) ""
    if {![inputbox "Snapshot" "Label of the snapshot:" ::cvx(snapshotlabel)]} return
    if {[catch {cvx_createsnapshot $::cvx(snapshotlabel)} err]} {
        messagebox {Error} $err error ok
        return
    }
    log_note "Snapshot written to [cvx_getfilename snapshot]"
}

#---- run until

proc run_until_dialog {} {
    if {[is_running]} return
    if {![check_runnable]} return
    set w [dialog_create .rununtil "Run Until"]
    foreach {var default} {mode fast time "" event "" module ""} {
        if {![info exists ::rovuv_until($var)]} {set ::rovuv_until($var) $default}
    }
    set modules {}
    set sysmod [cvx_object_systemmodule]
    if {$sysmod ne "ptr0"} {
        foreach ptr [cvx_getsubobjectsfilt $sysmod m {} {} 2000 {Full name}] {
            lappend modules [cvx_getobjectfullpath $ptr]
        }
    }
    ttk::label $w.f.hint -text "Run until the first of the limits is reached (empty: no limit)." -style TLabel
    ttk::label $w.f.ml -text "Run mode:"
    ttk::combobox $w.f.mode -values {slow normal fast express} -state readonly -textvariable ::rovuv_until(mode) -width 12
    ttk::label $w.f.tl -text "Simulation time:"
    ttk::entry $w.f.time -textvariable ::rovuv_until(time) -width 20
    ttk::label $w.f.tu -text "e.g. 10s, 250ms" -style StatusMuted.TLabel
    ttk::label $w.f.el -text "Event number:"
    ttk::entry $w.f.event -textvariable ::rovuv_until(event) -width 20
    ttk::label $w.f.mdl -text "Next event in module:"
    ttk::combobox $w.f.module -values $modules -textvariable ::rovuv_until(module) -width 36
    ttk::label $w.f.mu -text "not in express mode" -style StatusMuted.TLabel
    grid $w.f.hint - - -sticky w -pady {0 10}
    grid $w.f.ml $w.f.mode -sticky w -pady 3
    grid $w.f.tl $w.f.time $w.f.tu -sticky w -pady 3
    grid $w.f.el $w.f.event -sticky w -pady 3
    grid $w.f.mdl $w.f.module $w.f.mu -sticky w -pady 3
    grid configure $w.f.module -sticky ew
    dialog_buttons $w run_until_ok Run
    dialog_place $w
    focus $w.f.time
}

proc run_until_ok {} {
    set time [string trim $::rovuv_until(time)]
    set event [string trim $::rovuv_until(event)]
    set module [string trim $::rovuv_until(module)]
    if {$event ne "" && ![string is integer -strict $event]} {
        messagebox {Error} "The event number must be a whole number." error ok
        return 0
    }
    after idle [list run_until $::rovuv_until(mode) $time $event $module]
    return 1
}

#---- options

# Every run-time option the dialog shows: name, kind, label.
set ::rovuv_optiontable {
    general print_banners bool "Print event banners in the log"
    general use_mainwindow bool "Copy module output into the main window"
    general logmaxlines int "Lines kept in each log (0: all)"
    general bkpts_enabled bool "Stop at breakpoints"
    run stepdelay time "Delay between events in slow mode"
    run updatefreq_fast int "Fast mode: refresh every n events"
    run updatefreq_express int "Express mode: refresh every n events"
    run expressmode_autoupdate bool "Update inspector windows in express mode"
    anim animation_enabled bool "Animate messages"
    anim animation_speed speed "Animation speed"
    anim nexteventmarkers bool "Mark the module of the next event"
    anim senddirect_arrows bool "Show arrows for direct sends"
    anim anim_methodcalls bool "Animate method calls"
    anim methodcalls_delay int "Method call animation delay (ms)"
    anim animation_msgnames bool "Show message names"
    anim animation_msgclassnames bool "Show message class names"
    anim animation_msgcolors bool "Colour messages by kind"
    anim bubbles bool "Show bubbles"
    anim penguin_mode bool "Penguin mode"
    anim showlayouting bool "Show layouting"
}

proc options_dialog {} {
    set w [dialog_create .options "Simulation Options"]
    ttk::notebook $w.f.nb
    foreach {page title} {general General run "Run Modes" anim Animation} {
        ttk::frame $w.f.nb.$page -padding {12 10}
        $w.f.nb add $w.f.nb.$page -text $title
        grid columnconfigure $w.f.nb.$page 1 -weight 1
    }
    set row 0
    foreach {page name kind label} $::rovuv_optiontable {
        set value [cvx_getsimoption $name]
        set p $w.f.nb.$page
        switch -- $kind {
            bool {
                set ::rovuv_optedit($name) $value
                ttk::checkbutton $p.$name -text $label -variable ::rovuv_optedit($name)
                grid $p.$name - -sticky w -pady 2
            }
            speed {
                set ::rovuv_optedit($name) $value
                ttk::label $p.l$name -text "$label:"
                ttk::scale $p.$name -from 0 -to 3 -variable ::rovuv_optedit($name) -length 180
                grid $p.l$name $p.$name -sticky w -pady 2
            }
            default {
                set ::rovuv_optedit($name) $value
                ttk::label $p.l$name -text "$label:"
                ttk::entry $p.$name -textvariable ::rovuv_optedit($name) -width 12
                grid $p.l$name $p.$name -sticky w -pady 2 -padx {0 8}
            }
        }
    }
    pack $w.f.nb -fill both -expand 1
    dialog_buttons $w options_ok
    dialog_place $w
}

proc options_ok {} {
    foreach {page name kind label} $::rovuv_optiontable {
        set value [string trim $::rovuv_optedit($name)]
        switch -- $kind {
            int {
                if {![string is integer -strict $value] || $value < 0} {
                    messagebox {Error} "$label: a whole number is needed." error ok
                    return 0
                }
            }
            time {
                # a bare number means milliseconds, as shown
                if {[string is double -strict $value]} {set value "${value}ms"}
                if {![regexp {^\s*[0-9.]+\s*(ms|s|us|m)?\s*$} $value]} {
                    messagebox {Error} "$label: a time such as 300ms or 0.5s is needed." error ok
                    return 0
                }
            }
        }
        set old [cvx_getsimoption $name]
        cvx_setsimoption $name $value
        if {[cvx_getsimoption $name] ne $old} {
            prefs_option_changed $name
        }
    }
    return 1
}

#---- help

proc about_dialog {} {
    set w [dialog_create .about "About Rovuv"]
    ttk::label $w.f.icon -image icon_run
    ttk::label $w.f.title -text "Rovuv" -font {"DejaVu Sans" 16 bold}
    ttk::label $w.f.sub -text "The graphical environment of Corvex ($::CORVEX_RELEASE)"
    ttk::label $w.f.text -justify left -wraplength 380 -text \
        "Corvex is a discrete-event simulator for computer networks. Rovuv runs a simulation step by step, slowly, normally, fast or in express mode, and shows what is inside it."
    grid $w.f.icon $w.f.title -sticky w
    grid x $w.f.sub -sticky w
    grid x $w.f.text -sticky w -pady {10 0}
    ttk::button $w.b.ok -text Close -default active -command [list destroy $w]
    pack $w.b.ok -side right
    bind $w <Return> [list destroy $w]
    dialog_place $w
}

proc shortcuts_dialog {} {
    set w [dialog_create .shortcuts "Keyboard Shortcuts"]
    set row 0
    foreach {key what} {
        F4 "Step: execute one event"
        F5 "Run"
        F6 "Fast run"
        F7 "Express run"
        F8 "Stop"
        Ctrl+U "Run until..."
        Ctrl+R "Rebuild the network"
        Ctrl+N "New run"
        Ctrl+O "Load a NED file"
        Ctrl+F "Find objects"
        Ctrl+Shift+F "Find in the log"
        Ctrl+Q "Exit"
    } {
        ttk::label $w.f.k$row -text $key -font RovuvBold
        ttk::label $w.f.w$row -text $what
        grid $w.f.k$row $w.f.w$row -sticky w -padx {0 16} -pady 1
        incr row
    }
    ttk::button $w.b.ok -text Close -default active -command [list destroy $w]
    pack $w.b.ok -side right
    bind $w <Return> [list destroy $w]
    dialog_place $w
}

#---- finding objects

# The most objects one search lists (as many as an inspector's list holds).
set ::findobj_limit 100000

proc find_objects_dialog {} {
    set w .findobj
    if {[winfo exists $w]} {
        wm deiconify $w
        raise $w
        focus $w.top.path
        return
    }
    inspector_setup_styles
    toplevel $w
    wm title $w "Find Objects"
    wm geometry $w 900x540
    foreach {var default} {class "" path "" order "" max 1000} {
        if {![info exists ::rovuv_find($var)]} {set ::rovuv_find($var) $default}
    }
    set cats {m Modules q Queues s Statistics g Messages v Variables p Parameters c "Gates and channels" o Others}
    foreach {cat label} $cats {
        if {![info exists ::rovuv_find(cat$cat)]} {set ::rovuv_find(cat$cat) 1}
    }
    ttk::frame $w.top -padding {10 8 10 4}
    ttk::label $w.top.pl -text "Full path:"
    ttk::entry $w.top.path -textvariable ::rovuv_find(path) -width 30
    ttk::label $w.top.cl -text "Class:"
    ttk::entry $w.top.class -textvariable ::rovuv_find(class) -width 16
    ttk::button $w.top.go -text "Find" -command find_objects_refresh -default active
    grid $w.top.pl $w.top.path $w.top.cl $w.top.class $w.top.go -sticky w -padx 3
    grid configure $w.top.path -sticky ew
    grid columnconfigure $w.top 1 -weight 1
    ttk::label $w.top.hint -style Hint.TLabel \
        -text "Patterns: * any text, ? one character, {a-z} a character range, {1..10} a number range. A plain word finds paths that contain it."
    grid $w.top.hint - - - - -sticky w -padx 3 -pady {2 0}

    ttk::frame $w.cats -padding {10 2}
    foreach {cat label} $cats {
        pack [ttk::checkbutton $w.cats.$cat -text $label -variable ::rovuv_find(cat$cat)] -side left -padx {0 8}
    }
    ttk::frame $w.opts -padding {10 2 10 4}
    ttk::label $w.opts.ol -text "Order by:"
    ttk::combobox $w.opts.order -values {{} Name {Full name} Class} -state readonly -textvariable ::rovuv_find(order) -width 10 \
        -style Choice.TCombobox
    ttk::label $w.opts.ml -text "At most:"
    ttk::combobox $w.opts.max -values {100 1000 10000 100000} -textvariable ::rovuv_find(max) -width 8
    ttk::button $w.opts.all -text "All kinds" -command {foreach c {m q s g v p c o} {set ::rovuv_find(cat$c) 1}}
    ttk::button $w.opts.none -text "None" -command {foreach c {m q s g v p c o} {set ::rovuv_find(cat$c) 0}}
    pack $w.opts.ol $w.opts.order $w.opts.ml $w.opts.max -side left -padx {0 6}
    pack $w.opts.none $w.opts.all -side right -padx {6 0}

    ttk::frame $w.res -padding {10 4}
    multicolumnlistbox $w.res.list {name "Full path" 320 class Class 150 info Info 300} 14
    ttk::label $w.count -style Count.TLabel -anchor w -padding {12 0 12 8}
    pack $w.top -fill x
    pack $w.cats -fill x
    pack $w.opts -fill x
    pack $w.count -side bottom -fill x
    pack $w.res -fill both -expand 1
    bind $w.top.path <Return> find_objects_refresh
    bind $w.top.class <Return> find_objects_refresh
    bind $w.opts.max <Return> find_objects_refresh
    bind $w <Escape> [list destroy $w]
    focus $w.top.path
    find_objects_refresh
}

proc find_objects_refresh {} {
    set w .findobj
    set list $w.res.list
    set cats ""
    foreach cat {m q s g v p c o} {
        if {$::rovuv_find(cat$cat)} {append cats $cat}
    }
    multicolumnlistbox_deleteall $list
    if {$cats eq ""} {
        $w.count configure -text "Choose at least one kind of object."
        multicolumnlistbox_adddummyline $list
        return
    }
    if {[string length $cats] == 8} {set cats a}
    set max [string trim $::rovuv_find(max)]
    if {![string is integer -strict $max] || $max <= 0} {
        $w.count configure -text "\"At most\" needs a whole number above 0."
        return
    }
    if {$max > $::findobj_limit} {
        set max $::findobj_limit
        set ::rovuv_find(max) $max
    }
    set path [string trim $::rovuv_find(path)]
    # a plain word finds objects whose path contains it
    if {$path ne "" && ![regexp {[*?{}\[\]]} $path]} {set path "*$path*"}
    if {[catch {cvx_getsubobjectsfilt [cvx_object_simulation] $cats [string trim $::rovuv_find(class)] $path \
                    $max $::rovuv_find(order)} objs]} {
        $w.count configure -text "Error: $objs"
        multicolumnlistbox_adddummyline $list
        return
    }
    foreach ptr $objs {
        multicolumnlistbox_insert $list $ptr [list ptr $ptr name [cvx_getobjectfullpath $ptr] \
            class [cvx_getobjectclassname $ptr] info [cvx_getobjectinfostring $ptr]] [get_icon_for_object $ptr]
    }
    set n [llength $objs]
    if {$n == 0} {multicolumnlistbox_adddummyline $list}
    set text "$n object[expr {$n == 1 ? "" : "s"}] found"
    if {$n >= $max} {append text " (the first $max only; raise \"At most\" to see more)"}
    append text ". Double-click a line to inspect the object; right-click for more."
    $w.count configure -text $text
}

#---- inspecting

# Opens an inspector of an object (type 0: the one that suits it best) and
# returns its window, or "" (with a bell for a reference that no longer
# names an object).
proc inspect_object {ptr {type 0} {data ""}} {
    if {$ptr eq "" || $ptr eq "ptr0" || [catch {cvx_getobjectclassname $ptr}]} {
        bell
        return ""
    }
    if {$data eq ""} {
        return [cvx_inspect $ptr $type]
    }
    return [cvx_inspect $ptr $type $data]
}

#---- the message log

proc open_message_window {} {
    global rovuv
    set w .messagewindow
    if {[winfo exists $w]} {
        wm deiconify $w
        raise $w
        return
    }
    toplevel $w
    wm title $w "Message Log"
    wm geometry $w 640x420
    ttk::frame $w.toolbar -padding {6 4}
    ttk::button $w.toolbar.clear -text "Clear" -command {.messagewindow.main.text delete 1.0 end}
    ttk::label $w.toolbar.hint -style StatusMuted.TLabel \
        -text "Messages sent and delivered (not in express mode)"
    pack $w.toolbar.clear -side left
    pack $w.toolbar.hint -side left -padx 8
    ttk::frame $w.main -style Panel.TFrame
    text $w.main.text -wrap none -font TkFixedFont -background $rovuv(panel) -borderwidth 0 -padx 8 -pady 6 \
        -yscrollcommand [list $w.main.sb set] -cursor arrow
    ttk::scrollbar $w.main.sb -orient vertical -command [list $w.main.text yview]
    $w.main.text tag configure event -foreground $rovuv(eventfg) -background $rovuv(eventbg) -font RovuvLogBold
    readonly_text $w.main.text
    pack $w.main.sb -side right -fill y
    pack $w.main.text -side left -fill both -expand 1
    pack $w.toolbar -fill x
    pack $w.main -fill both -expand 1
}
