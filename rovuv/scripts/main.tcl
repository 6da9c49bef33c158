#
# Rovuv's main window: menus, toolbar, status bars, the event timeline, the
# object tree and the log. The application calls start_rovuv once the
# commands exist, and startup_commands when its event loop starts.
#
# Widget paths written by the application (keep them):
#   .main.text                 the log (tags "event" and "log")
#   .statusbar.networklabel .statusbar.eventlabel .statusbar.timelabel .statusbar.nextlabel
#   .statusbar2.feslength .statusbar2.totalmsgs .statusbar2.livemsgs
#   .statusbar3.simsecpersec .statusbar3.eventspersec .statusbar3.eventspersimsec
#

# Colours and fonts shared by every window.
array set ::rovuv {
    bg          #f3f4f6
    panel       #ffffff
    border      #d1d5db
    text        #1f2937
    muted       #6b7280
    accent      #2563eb
    accentlight #dbeafe
    eventfg     #1e40af
    eventbg     #eef2ff
    logfg       #047857
    warnfg      #b45309
    errorfg     #b91c1c
    running     #16a34a
    stopped     #6b7280
    express     #7c3aed
}

# What the run controls are doing now: "" when idle, else the run mode.
set ::rovuv_runmode ""
# A command to evaluate once the running simulation has stopped.
set ::rovuv_pending ""

proc start_rovuv {} {
    rovuv_setup_theme
    rovuv_load_toolbar_icons
    rovuv_create_mainwindow
    prefs_load
    rovuv_load_plugins
    update_state_display
}

proc startup_commands {} {
    # the run named by -r or default-run, else the only one the ini file
    # offers, else the network of [General]
    set run [cvx_getsimoption default-run]
    if {$run > 0} {
        cvx_newrun $run
    } else {
        set runs [ini_run_numbers]
        if {[llength $runs] == 1} {
            cvx_newrun [lindex $runs 0]
        } elseif {[llength $runs] > 1} {
            after idle new_run_dialog
        } elseif {[cvx_getinientryasstring General network] ne ""} {
            cvx_newrun 1
        } else {
            log_note "No network is set up yet: choose File > New Network or File > New Run."
        }
    }
    open_network_window
    update_state_display
    focus .main.text
}

#---- look

proc rovuv_setup_theme {} {
    global rovuv
    catch {ttk::style theme use clam}
    foreach {font size} {TkDefaultFont 10 TkTextFont 10 TkMenuFont 10 TkHeadingFont 10 TkTooltipFont 9} {
        catch {font configure $font -family "DejaVu Sans" -size $size}
    }
    catch {font configure TkFixedFont -family "DejaVu Sans Mono" -size 9}
    catch {font create RovuvBold {*}[font configure TkDefaultFont] -weight bold}
    catch {font create RovuvSmall {*}[font configure TkDefaultFont] -size 9}
    catch {font create RovuvLogBold {*}[font configure TkFixedFont] -weight bold}

    ttk::style configure . -background $rovuv(bg) -foreground $rovuv(text) -bordercolor $rovuv(border) \
        -focuscolor $rovuv(accent) -selectbackground $rovuv(accent) -selectforeground white \
        -troughcolor #e5e7eb -lightcolor $rovuv(bg) -darkcolor $rovuv(border)
    ttk::style configure TButton -padding {8 3}
    ttk::style configure Toolbar.TFrame -background $rovuv(bg)
    ttk::style configure Tool.TButton -padding 3 -relief flat -background $rovuv(bg) -borderwidth 1 \
        -bordercolor $rovuv(bg) -lightcolor $rovuv(bg) -darkcolor $rovuv(bg)
    ttk::style map Tool.TButton \
        -background [list pressed $rovuv(accentlight) active #e5e7eb] \
        -bordercolor [list active $rovuv(border) pressed $rovuv(accent)] \
        -lightcolor [list active #e5e7eb] -darkcolor [list active #e5e7eb]
    ttk::style configure ToolOn.TButton -padding 3 -relief flat -background $rovuv(accentlight) \
        -bordercolor $rovuv(accent) -lightcolor $rovuv(accentlight) -darkcolor $rovuv(accentlight)
    ttk::style configure Status.TFrame -background $rovuv(panel)
    ttk::style configure Status.TLabel -background $rovuv(panel) -foreground $rovuv(text) -padding {8 2}
    ttk::style configure StatusMuted.TLabel -background $rovuv(panel) -foreground $rovuv(muted) -padding {8 2} -font RovuvSmall
    ttk::style configure FingerprintOk.TLabel -background $rovuv(panel) -foreground $rovuv(running) -padding {8 2} \
        -font RovuvSmall
    ttk::style configure FingerprintBad.TLabel -background $rovuv(panel) -foreground $rovuv(errorfg) -padding {8 2} \
        -font RovuvBold
    ttk::style configure StatusKey.TLabel -background $rovuv(panel) -foreground $rovuv(text) -padding {8 2} -font RovuvBold
    # one style per colour of the state label: configuring a style redraws every widget
    foreach {name color} [list Idle $rovuv(stopped) Ready $rovuv(accent) Run $rovuv(running) Express $rovuv(express) \
                              Error $rovuv(errorfg)] {
        ttk::style configure State$name.TLabel -padding {10 2} -font RovuvBold -foreground white -background $color
    }
    ttk::style configure Panel.TFrame -background $rovuv(panel)
    ttk::style configure Heading.TLabel -font RovuvBold -background $rovuv(bg)
    ttk::style configure Treeview -rowheight 20 -background $rovuv(panel) -fieldbackground $rovuv(panel)
    ttk::style map Treeview -background [list selected $rovuv(accent)] -foreground [list selected white]
    ttk::style configure Treeview.Heading -padding {4 2}
    ttk::style configure TNotebook.Tab -padding {10 3}
    . configure -background $rovuv(bg)
    option add *Menu.background $rovuv(panel)
    option add *Menu.activeBackground $rovuv(accentlight)
    option add *Menu.activeForeground $rovuv(text)
    option add *Menu.relief flat
    option add *Menu.activeBorderWidth 0
    option add *Menu.borderWidth 1
    option add *Menu.tearOff 0
    option add *Text.highlightThickness 0
}

proc rovuv_load_toolbar_icons {} {
    foreach name [array names ::cvx_icondata] {
        image create photo icon_$name -format png -data [binary decode hex $::cvx_icondata($name)]
    }
}

#---- the main window

proc rovuv_create_mainwindow {} {
    global rovuv
    wm title . "Corvex/Rovuv"
    wm iconname . "Rovuv"
    wm protocol . WM_DELETE_WINDOW exit_rovuv
    wm minsize . 640 420
    catch {wm iconphoto . -default icon_run}

    rovuv_create_menus
    rovuv_create_toolbar

    # run, event, time and next module
    ttk::frame .statusbar -style Status.TFrame
    ttk::label .statusbar.networklabel -style StatusKey.TLabel -text "Run #?: (no network)"
    ttk::label .statusbar.eventlabel -style Status.TLabel -text "Event #0" -width 16
    ttk::label .statusbar.timelabel -style Status.TLabel -text "T=0.0000000  ( 0.00s)" -width 28
    ttk::label .statusbar.nextlabel -style Status.TLabel -text "Next: n/a" -width 10
    pack .statusbar.networklabel -side left
    pack [ttk::separator .statusbar.s1 -orient vertical] -side left -fill y -pady 3
    pack .statusbar.eventlabel -side left
    pack [ttk::separator .statusbar.s2 -orient vertical] -side left -fill y -pady 3
    pack .statusbar.timelabel -side left
    pack [ttk::separator .statusbar.s3 -orient vertical] -side left -fill y -pady 3
    pack .statusbar.nextlabel -side left -fill x -expand 1
    # shown only for runs that check a fingerprint (see fingerprint_display)
    ttk::label .statusbar.fingerprint -style StatusMuted.TLabel

    # message counts and rates, side by side
    ttk::frame .statusbar2 -style Status.TFrame
    # fixed widths: a label that grows would have the whole window laid out again
    ttk::label .statusbar2.feslength -style StatusMuted.TLabel -text "Msgs scheduled: 0" -width 20
    ttk::label .statusbar2.totalmsgs -style StatusMuted.TLabel -text "Msgs created: 0" -width 20
    ttk::label .statusbar2.livemsgs -style StatusMuted.TLabel -text "Msgs present: 0" -width 18
    pack .statusbar2.feslength .statusbar2.totalmsgs .statusbar2.livemsgs -side left
    ttk::frame .statusbar3 -style Status.TFrame
    ttk::label .statusbar3.simsecpersec -style StatusMuted.TLabel -text "Simsec/sec: n/a" -width 20
    ttk::label .statusbar3.eventspersec -style StatusMuted.TLabel -text "Ev/sec: n/a" -width 16
    ttk::label .statusbar3.eventspersimsec -style StatusMuted.TLabel -text "Ev/simsec: n/a" -width 18
    pack .statusbar3.eventspersimsec .statusbar3.eventspersec .statusbar3.simsecpersec -side right

    # the future events on a logarithmic time axis
    canvas .timeline -height 44 -background $rovuv(panel) -highlightthickness 0 -borderwidth 0
    bind .timeline <Configure> redraw_timeline
    timeline_bindings .timeline

    # object tree beside the log
    ttk::panedwindow .pw -orient horizontal
    treemanager_create .treepanel
    ttk::frame .main -style Panel.TFrame
    text .main.text -wrap none -undo 0 -font TkFixedFont -background $rovuv(panel) -foreground $rovuv(text) \
        -borderwidth 0 -padx 8 -pady 6 -insertwidth 0 -cursor arrow \
        -yscrollcommand {.main.vsb set} -xscrollcommand {.main.hsb set} \
        -selectbackground $rovuv(accentlight) -selectforeground $rovuv(text) -inactiveselectbackground $rovuv(accentlight)
    ttk::scrollbar .main.vsb -orient vertical -command {.main.text yview}
    ttk::scrollbar .main.hsb -orient horizontal -command {.main.text xview}
    .main.text tag configure event -foreground $rovuv(eventfg) -background $rovuv(eventbg) -font RovuvLogBold \
        -spacing1 3
    .main.text tag configure log -foreground $rovuv(logfg)
    .main.text tag configure note -foreground $rovuv(muted) -font RovuvSmall
    .main.text tag configure warning -foreground $rovuv(warnfg)
    .main.text tag configure found -background #fde68a
    .main.text tag raise sel
    readonly_text .main.text
    menu .main.popup
    .main.popup add command -label "Copy" -accelerator Ctrl+C -command {tk_textCopy .main.text}
    .main.popup add command -label "Select All" -command {.main.text tag add sel 1.0 end}
    .main.popup add separator
    .main.popup add command -label "Find..." -command find_in_log
    .main.popup add command -label "Save Log As..." -command save_log
    .main.popup add command -label "Clear Log" -command clear_log
    bind .main.text <Button-3> {tk_popup .main.popup %X %Y}
    grid .main.text -row 0 -column 0 -sticky nsew
    grid .main.vsb -row 0 -column 1 -sticky ns
    grid .main.hsb -row 1 -column 0 -sticky ew
    grid rowconfigure .main 0 -weight 1
    grid columnconfigure .main 0 -weight 1
    .pw add .treepanel -weight 0
    .pw add .main -weight 1
    raise .main

    grid .toolbar -row 0 -column 0 -columnspan 2 -sticky ew
    grid [ttk::separator .sep0 -orient horizontal] -row 1 -column 0 -columnspan 2 -sticky ew
    grid .statusbar -row 2 -column 0 -columnspan 2 -sticky ew
    grid .statusbar2 -row 3 -column 0 -sticky ew
    grid .statusbar3 -row 3 -column 1 -sticky ew
    grid [ttk::separator .sep1 -orient horizontal] -row 4 -column 0 -columnspan 2 -sticky ew
    grid .timeline -row 5 -column 0 -columnspan 2 -sticky ew
    grid [ttk::separator .sep2 -orient horizontal] -row 6 -column 0 -columnspan 2 -sticky ew
    grid .pw -row 7 -column 0 -columnspan 2 -sticky nsew -padx 0 -pady 0
    grid columnconfigure . 0 -weight 1
    grid columnconfigure . 1 -weight 1
    grid rowconfigure . 7 -weight 1

    wm geometry . 1100x720
    # the tree's width can be set only once the panes have their sizes
    bind .pw <Configure> {bind .pw <Configure> {}; after idle pane_initial_layout}
    rovuv_bind_keys
}

proc rovuv_create_menus {} {
    menu .menubar
    . configure -menu .menubar
    foreach {m label} {file File simulate Simulate inspect Inspect view View options Options help Help} {
        .menubar add cascade -label $label -underline 0 -menu [menu .menubar.$m]
    }
    set m .menubar.file
    $m add command -label "New Network..." -underline 4 -command new_network_dialog
    $m add command -label "New Run..." -underline 4 -accelerator Ctrl+N -command new_run_dialog
    $m add separator
    $m add command -label "Load NED File..." -underline 5 -accelerator Ctrl+O -command load_ned_file
    $m add command -label "Load Library..." -underline 5 -command load_library
    $m add separator
    $m add command -label "Create Snapshot..." -underline 7 -command create_snapshot
    $m add command -label "Save Log As..." -underline 5 -command save_log
    $m add separator
    $m add command -label "Exit" -underline 1 -accelerator Ctrl+Q -command exit_rovuv

    set m .menubar.simulate
    $m add command -label "Step" -underline 0 -accelerator F4 -command step_simulation
    $m add separator
    $m add command -label "Run Slowly" -underline 4 -command {run_simulation slow}
    $m add command -label "Run" -underline 0 -accelerator F5 -command {run_simulation normal}
    $m add command -label "Fast Run" -underline 0 -accelerator F6 -command {run_simulation fast}
    $m add command -label "Express Run" -underline 0 -accelerator F7 -command {run_simulation express}
    $m add command -label "Run Until..." -underline 4 -accelerator Ctrl+U -command run_until_dialog
    $m add separator
    $m add command -label "Stop" -underline 1 -accelerator F8 -command stop_simulation
    $m add separator
    $m add command -label "Call finish()" -underline 5 -command call_finish
    $m add command -label "Rebuild Network" -underline 0 -accelerator Ctrl+R -command rebuild_network

    set m .menubar.inspect
    $m add command -label "Network" -underline 0 -command {inspect_object [cvx_object_systemmodule]}
    $m add command -label "Scheduled Events" -underline 0 -command {inspect_object [cvx_object_messagequeue]}
    $m add command -label "Simulation" -underline 1 -command {inspect_object [cvx_object_simulation]}
    $m add separator
    $m add command -label "Available Networks" -command {inspect_object [cvx_object_networks]}
    $m add command -label "Module Types" -command {inspect_object [cvx_object_moduletypes]}
    $m add command -label "Channel Types" -command {inspect_object [cvx_object_channeltypes]}
    $m add command -label "Functions" -command {inspect_object [cvx_object_functions]}
    $m add command -label "Classes" -command {inspect_object [cvx_object_classes]}
    $m add separator
    $m add command -label "Find Objects..." -underline 0 -accelerator Ctrl+F -command find_objects_dialog

    set m .menubar.view
    $m add checkbutton -label "Object Tree" -underline 0 -variable ::rovuv_showtree -command toggle_tree
    $m add command -label "Message Log" -underline 0 -command open_message_window
    $m add separator
    $m add command -label "Find in Log..." -underline 5 -accelerator Ctrl+Shift+F -command find_in_log
    $m add command -label "Clear Log" -underline 0 -command clear_log
    set ::rovuv_showtree 1

    set m .menubar.options
    $m add command -label "Simulation Options..." -underline 0 -command options_dialog
    $m add separator
    $m add checkbutton -label "Event Banners" -variable ::rovuv_opt(print_banners) \
        -command {cvx_setsimoption print_banners $::rovuv_opt(print_banners); prefs_option_changed print_banners}
    $m add checkbutton -label "Breakpoints Enabled" -variable ::rovuv_opt(bkpts_enabled) \
        -command {cvx_setsimoption bkpts_enabled $::rovuv_opt(bkpts_enabled); prefs_option_changed bkpts_enabled}
    $m add checkbutton -label "Update Windows in Express Mode" -variable ::rovuv_opt(expressmode_autoupdate) \
        -command {cvx_setsimoption expressmode_autoupdate $::rovuv_opt(expressmode_autoupdate); prefs_option_changed expressmode_autoupdate}
    $m configure -postcommand options_menu_refresh

    set m .menubar.help
    $m add command -label "Keyboard Shortcuts" -underline 0 -command shortcuts_dialog
    $m add command -label "About Rovuv" -underline 0 -command about_dialog
}

proc options_menu_refresh {} {
    foreach opt {print_banners bkpts_enabled expressmode_autoupdate} {
        set ::rovuv_opt($opt) [cvx_getsimoption $opt]
    }
}

# A toolbar button with a tooltip; the name is also the icon's.
proc toolbutton {w icon tip command} {
    ttk::button $w -style Tool.TButton -image [list icon_$icon disabled icon_${icon}_off] -command $command -takefocus 0
    tooltip $w $tip
    return $w
}

proc rovuv_create_toolbar {} {
    ttk::frame .toolbar -style Toolbar.TFrame -padding {4 3}
    set t .toolbar
    pack [toolbutton $t.newrun newrun "New run (Ctrl+N)" new_run_dialog] -side left
    pack [toolbutton $t.newnet newnet "New network" new_network_dialog] -side left
    pack [toolbutton $t.loadned loadned "Load NED file (Ctrl+O)" load_ned_file] -side left
    pack [ttk::separator $t.s1 -orient vertical] -side left -fill y -padx 5 -pady 2
    pack [toolbutton $t.step step "Step: execute one event (F4)" step_simulation] -side left
    pack [toolbutton $t.slow slow "Run slowly, animating every event" {run_simulation slow}] -side left
    pack [toolbutton $t.run run "Run (F5)" {run_simulation normal}] -side left
    pack [toolbutton $t.fast fast "Fast run: refresh every few events (F6)" {run_simulation fast}] -side left
    pack [toolbutton $t.express express "Express run: no tracing, rare refreshes (F7)" {run_simulation express}] -side left
    pack [toolbutton $t.until until "Run until a time, event or module (Ctrl+U)" run_until_dialog] -side left
    pack [toolbutton $t.stop stop "Stop (F8)" stop_simulation] -side left
    pack [ttk::separator $t.s2 -orient vertical] -side left -fill y -padx 5 -pady 2
    pack [toolbutton $t.finish finish "Call finish() of all modules" call_finish] -side left
    pack [toolbutton $t.rebuild rebuild "Rebuild the network (Ctrl+R)" rebuild_network] -side left
    pack [ttk::separator $t.s3 -orient vertical] -side left -fill y -padx 5 -pady 2
    pack [toolbutton $t.tree tree "Show or hide the object tree" {set ::rovuv_showtree [expr {!$::rovuv_showtree}]; toggle_tree}] -side left
    pack [toolbutton $t.find find "Find objects (Ctrl+F)" find_objects_dialog] -side left
    pack [toolbutton $t.msglog msglog "Message log" open_message_window] -side left
    pack [toolbutton $t.options options "Simulation options" options_dialog] -side left

    ttk::label $t.state -style StateIdle.TLabel -text "No network" -anchor center
    pack $t.state -side right -padx 4
}

proc rovuv_bind_keys {} {
    bind all <F4> {step_simulation; break}
    bind all <F5> {run_simulation normal; break}
    bind all <F6> {run_simulation fast; break}
    bind all <F7> {run_simulation express; break}
    bind all <F8> {stop_simulation; break}
    bind all <Control-q> {exit_rovuv; break}
    bind all <Control-n> {new_run_dialog; break}
    bind all <Control-o> {load_ned_file; break}
    bind all <Control-u> {run_until_dialog; break}
    bind all <Control-r> {rebuild_network; break}
    bind all <Control-f> {find_objects_dialog; break}
    bind all <Control-F> {find_in_log; break}
}

# A text widget that shows text but cannot be edited: it keeps the bindings
# of the Text class that scroll, move and select (and copy), not those that
# change the text.
proc readonly_text {w} {
    if {[bind ROText] eq ""} {
        foreach event [bind Text] {
            if {[regexp {Button|B1|B2|Motion|Mouse|Wheel|Leave|Enter|<<(Prev|Next|Select|Line|Copy|Document)|Prior|Next|Home|End|Up|Down|Left|Right} $event]} {
                bind ROText $event [bind Text $event]
            }
        }
    }
    bindtags $w [list $w ROText [winfo toplevel $w] all]
}

#---- running

proc is_running {} {
    expr {[cvx_getsimulationstate] in {SIM_RUNNING SIM_BUSY}}
}

# Whether a run or step may start; tells the user why not.
proc check_runnable {} {
    switch -- [cvx_getsimulationstate] {
        SIM_NEW - SIM_READY {return 1}
        SIM_NONET {
            messagebox {Confirm} {No network has been set up yet. Choose File > New Run or File > New Network.} info ok
        }
        SIM_ERROR {
            messagebox {Confirm} {The simulation stopped with an error and cannot go on. Rebuild the network to start again.} info ok
        }
        SIM_TERMINATED - SIM_FINISHCALLED {
            messagebox {Confirm} {The simulation has ended. Rebuild the network to run it again.} info ok
        }
        default {}
    }
    return 0
}

proc step_simulation {} {
    if {[is_running]} {
        # a step while running means: stop here
        stop_simulation
        return
    }
    if {![check_runnable]} return
    set_running_display step
    if {[catch {cvx_onestep} err]} {log_warning $err}
    set_running_display ""
    run_pending
}

proc run_simulation {mode} {
    if {[is_running]} {
        # switching mode during a run: the loops pick it up at their next refresh
        cvx_set_run_mode $mode
        set_running_display $mode
        return
    }
    if {![check_runnable]} return
    set_running_display $mode
    if {[catch {cvx_run $mode} err]} {log_warning $err}
    set_running_display ""
    run_pending
}

proc run_until {mode time event modpath} {
    if {[is_running]} return
    if {![check_runnable]} return
    if {$time eq ""} {set time 0}
    if {$event eq ""} {set event 0}
    set_running_display $mode
    if {$modpath ne ""} {
        set mod [cvx_modulebypath $modpath]
        if {$mod eq "ptr0"} {
            set_running_display ""
            messagebox {Error} "No module with the path '$modpath'." error ok
            return
        }
        # a run towards a module starts without time and event limits; the
        # run's first refresh (before its first event) adds them
        after idle [list cvx_set_run_until $time $event]
        if {[catch {cvx_onestepinmodule .$mod-0 $mode} err]} {log_warning $err}
    } elseif {[catch {cvx_run $mode $time $event} err]} {
        log_warning $err
    }
    set_running_display ""
    run_pending
}

proc stop_simulation {} {
    if {[is_running]} {
        cvx_stopsimulation
    }
}

# Runs cmd now, or once the running simulation has come to a stop.
proc when_stopped {cmd} {
    if {[is_running]} {
        set ::rovuv_pending $cmd
        cvx_stopsimulation
    } else {
        uplevel #0 $cmd
    }
}

proc run_pending {} {
    if {$::rovuv_pending ne ""} {
        set cmd $::rovuv_pending
        set ::rovuv_pending ""
        after idle $cmd
    }
}

proc call_finish {} {
    if {[is_running]} {
        when_stopped call_finish
        return
    }
    switch -- [cvx_getsimulationstate] {
        SIM_NONET {
            messagebox {Confirm} {No network has been set up.} info ok
            return
        }
        SIM_FINISHCALLED {
            messagebox {Confirm} {finish() has already been called for this run.} info ok
            return
        }
        SIM_ERROR {
            if {[messagebox {Warning} {The simulation stopped with an error. Call finish() anyway?} question yesno] ne "yes"} return
        }
    }
    cvx_finish_simulation
    update_state_display
}

proc rebuild_network {} {
    when_stopped {cvx_rebuild; update_state_display}
}

# An interrupt signal closes the application: dialogs waiting for an answer
# give up, and no new one waits (the run loops and the event loop then end).
proc rovuv_interrupted {} {
    set ::rovuv_interrupted 1
    foreach var [array names ::messagebox_result] {
        set ::messagebox_result($var) ""
    }
    set ::rovuv_inputresult 0
}

proc exit_rovuv {} {
    if {[is_running]} {
        when_stopped exit_rovuv
        return
    }
    prefs_save
    cvx_exitcorvex
}

# Shows which run mode is active (or none) on the toolbar and the state label.
proc set_running_display {mode} {
    set ::rovuv_runmode $mode
    foreach b {step slow run fast express} {
        .toolbar.$b configure -style Tool.TButton
    }
    set map {step step slow slow normal run fast fast express express}
    if {[dict exists $map $mode]} {
        .toolbar.[dict get $map $mode] configure -style ToolOn.TButton
    }
    set busy [expr {$mode ne ""}]
    foreach b {newrun newnet loadned finish rebuild} {
        .toolbar.$b state [expr {$busy ? "disabled" : "!disabled"}]
    }
    .toolbar.stop state [expr {$busy ? "!disabled" : "disabled"}]
    update_state_display
}

# The coloured label at the right of the toolbar.
proc update_state_display {} {
    if {![winfo exists .toolbar.state]} return
    set state [cvx_getsimulationstate]
    set style StateIdle.TLabel
    switch -- $state {
        SIM_NONET {set text "No network"}
        SIM_NEW {set text "Ready to run"; set style StateReady.TLabel}
        SIM_READY {set text "Paused"; set style StateReady.TLabel}
        SIM_RUNNING - SIM_BUSY {
            set mode $::rovuv_runmode
            if {$mode eq "" || $mode eq "step"} {set mode "step"}
            set text "Running ($mode)"
            set style [expr {$mode eq "express" ? "StateExpress.TLabel" : "StateRun.TLabel"}]
        }
        SIM_TERMINATED {set text "Terminated"}
        SIM_ERROR {set text "Error"; set style StateError.TLabel}
        SIM_FINISHCALLED {set text "Finished"}
        default {set text $state}
    }
    # this runs after every refresh: touch the widgets only when something changed
    set shown [list $text $style]
    if {![info exists ::rovuv_stateshown] || $::rovuv_stateshown ne $shown} {
        set ::rovuv_stateshown $shown
        .toolbar.state configure -text $text -style $style
        set idle [expr {$state ni {SIM_RUNNING SIM_BUSY}}]
        .toolbar.stop state [expr {$idle ? "disabled" : "!disabled"}]
    }
}

proc pane_initial_layout {} {
    set width 340
    if {[info exists ::prefs_treewidth]} {set width $::prefs_treewidth}
    if {".treepanel" in [.pw panes]} {catch {.pw sashpos 0 $width}}
}

#---- windows the application refreshes

proc clear_windows {} {
    .main.text delete 1.0 end
    catch {.messagewindow.main.text delete 1.0 end}
    treemanager_reset
    .timeline delete all
}

proc inspectorupdate_callback {} {
    update_state_display
}

#---- the log

proc log_insert {text tag} {
    .main.text insert end $text $tag
    .main.text see end
}

proc log_note {text} {log_insert "$text\n" note}
proc log_warning {text} {log_insert "$text\n" warning}

proc clear_log {} {
    .main.text delete 1.0 end
}

proc save_log {} {
    set file [tk_getSaveFile -parent . -title "Save Log" -defaultextension .txt \
                  -filetypes {{{Text files} {.txt}} {{All files} *}}]
    if {$file eq ""} return
    if {[catch {
        set f [open $file w]
        puts -nonewline $f [.main.text get 1.0 end-1c]
        close $f
    } err]} {
        messagebox {Error} "Cannot save the log: $err" error ok
    }
}

proc find_in_log {} {
    set w .findlog
    if {[winfo exists $w]} {
        wm deiconify $w; raise $w; focus $w.f.e
        return
    }
    toplevel $w
    wm title $w "Find in Log"
    wm transient $w .
    ttk::frame $w.f -padding 10
    ttk::label $w.f.l -text "Text:"
    ttk::entry $w.f.e -textvariable ::rovuv_findtext -width 32
    ttk::checkbutton $w.f.case -text "Match case" -variable ::rovuv_findcase
    ttk::button $w.f.next -text "Find Next" -default active -command {log_find forwards}
    ttk::button $w.f.prev -text "Find Previous" -command {log_find backwards}
    ttk::button $w.f.close -text "Close" -command [list destroy $w]
    grid $w.f.l $w.f.e - -sticky w -pady 2
    grid x $w.f.case - -sticky w
    grid x $w.f.prev $w.f.next -sticky e -pady {8 0}
    grid x x $w.f.close -sticky e -pady {4 0}
    grid columnconfigure $w.f 1 -weight 1
    pack $w.f -fill both -expand 1
    bind $w <Return> {log_find forwards}
    bind $w <Escape> [list destroy $w]
    focus $w.f.e
}

proc log_find {direction} {
    set t .main.text
    set pattern $::rovuv_findtext
    if {$pattern eq ""} return
    set opts [list -$direction]
    if {![info exists ::rovuv_findcase] || !$::rovuv_findcase} {lappend opts -nocase}
    set start [expr {$direction eq "forwards" ? "insert+1c" : "insert"}]
    set pos [$t search {*}$opts -count len -- $pattern $start]
    $t tag remove found 1.0 end
    if {$pos eq ""} {
        bell
        return
    }
    $t tag add found $pos "$pos+${len}c"
    $t mark set insert $pos
    $t see $pos
}

#---- dialogs the application calls

# A modal message box in the look of the other windows. icon is info,
# warning, error or question; buttons is ok, okcancel, yesno, yesnocancel or
# retrycancel. Returns the name of the button pressed ("ok", "yes", ...).
proc messagebox {title text icon buttons} {
    global rovuv
    if {![winfo exists .]} {return ok}
    if {[info exists ::rovuv_interrupted]} {
        return [expr {$buttons in {okcancel yesnocancel retrycancel} ? "cancel" : ($buttons eq "yesno" ? "no" : "ok")}]
    }
    set w .messagebox
    set n 0
    while {[winfo exists $w]} {set w .messagebox[incr n]}
    toplevel $w
    wm title $w $title
    wm transient $w .
    wm resizable $w 0 0
    ttk::frame $w.f -padding {16 14 16 10}
    canvas $w.f.icon -width 36 -height 36 -highlightthickness 0 -background $rovuv(bg)
    messagebox_drawicon $w.f.icon $icon
    ttk::label $w.f.text -text $text -wraplength 440 -justify left
    ttk::frame $w.b -padding {16 0 16 14}
    set labels {ok OK cancel Cancel yes Yes no No retry Retry}
    switch -- $buttons {
        okcancel {set names {ok cancel}}
        yesno {set names {yes no}}
        yesnocancel {set names {yes no cancel}}
        retrycancel {set names {retry cancel}}
        default {set names {ok}}
    }
    set escape [expr {"cancel" in $names ? "cancel" : ("no" in $names ? "no" : [lindex $names 0])}]
    set var ::messagebox_result($w)
    foreach name [lreverse $names] {
        ttk::button $w.b.$name -text [dict get $labels $name] -command [list set $var $name]
        pack $w.b.$name -side right -padx {6 0}
    }
    $w.b.[lindex $names 0] configure -default active
    grid $w.f.icon $w.f.text -sticky nw -padx {0 12}
    pack $w.f -fill both -expand 1
    pack $w.b -fill x
    wm protocol $w WM_DELETE_WINDOW [list set $var $escape]
    bind $w <Return> [list set $var [lindex $names 0]]
    bind $w <Escape> [list set $var $escape]
    dialog_place $w
    focus $w.b.[lindex $names 0]
    catch {grab $w}
    set $var ""
    vwait $var
    set result [set $var]
    unset $var
    catch {grab release $w}
    destroy $w
    return $result
}

proc messagebox_drawicon {c icon} {
    global rovuv
    switch -- $icon {
        warning {
            $c create polygon 18 3 34 32 2 32 -fill #f59e0b -outline #b45309 -joinstyle round
            $c create text 18 21 -text "!" -fill white -font {"DejaVu Sans" 15 bold}
        }
        error {
            $c create oval 2 2 34 34 -fill $rovuv(errorfg) -outline ""
            $c create line 12 12 24 24 -fill white -width 3 -capstyle round
            $c create line 24 12 12 24 -fill white -width 3 -capstyle round
        }
        question {
            $c create oval 2 2 34 34 -fill $rovuv(accent) -outline ""
            $c create text 18 18 -text "?" -fill white -font {"DejaVu Sans" 16 bold}
        }
        default {
            $c create oval 2 2 34 34 -fill $rovuv(accent) -outline ""
            $c create text 18 19 -text "i" -fill white -font {"DejaVu Serif" 17 bold}
        }
    }
}

# A modal dialog asking for a line of text; the answer (and the default)
# is in the global variable named by var. Returns 1 on OK, 0 on cancel.
proc inputbox {title prompt var} {
    upvar #0 $var value
    if {[info exists ::rovuv_interrupted]} {return 0}
    set w .inputbox
    catch {destroy $w}
    toplevel $w
    wm title $w $title
    wm transient $w .
    wm protocol $w WM_DELETE_WINDOW [list set ::rovuv_inputresult 0]
    ttk::frame $w.f -padding 12
    ttk::label $w.f.prompt -text $prompt -wraplength 420 -justify left
    ttk::entry $w.f.e -width 40
    $w.f.e insert 0 $value
    ttk::frame $w.f.buttons
    ttk::button $w.f.buttons.ok -text OK -default active -command [list set ::rovuv_inputresult 1]
    ttk::button $w.f.buttons.cancel -text Cancel -command [list set ::rovuv_inputresult 0]
    pack $w.f.buttons.cancel $w.f.buttons.ok -side right -padx {6 0}
    pack $w.f.prompt -anchor w -pady {0 6}
    pack $w.f.e -fill x
    pack $w.f.buttons -fill x -pady {12 0}
    pack $w.f -fill both -expand 1
    bind $w <Return> [list set ::rovuv_inputresult 1]
    bind $w <Escape> [list set ::rovuv_inputresult 0]
    dialog_place $w
    $w.f.e selection range 0 end
    focus $w.f.e
    catch {grab $w}
    set ::rovuv_inputresult ""
    vwait ::rovuv_inputresult
    set result $::rovuv_inputresult
    if {$result} {set value [$w.f.e get]}
    catch {grab release $w}
    destroy $w
    return $result
}

# Centres a dialog over the main window.
proc dialog_place {w} {
    update idletasks
    set x [expr {[winfo rootx .] + ([winfo width .] - [winfo reqwidth $w]) / 2}]
    set y [expr {[winfo rooty .] + ([winfo height .] - [winfo reqheight $w]) / 3}]
    if {$x < 0} {set x 0}
    if {$y < 0} {set y 0}
    wm geometry $w +$x+$y
}

#---- tooltips

proc tooltip {w text} {
    bind $w <Enter> [list tooltip_schedule %W $text]
    bind $w <Leave> tooltip_hide
    bind $w <ButtonPress> tooltip_hide
}

proc tooltip_schedule {w text} {
    tooltip_hide
    set ::rovuv_tooltip_after [after 600 [list tooltip_show $w $text]]
}

proc tooltip_show {w text} {
    if {![winfo exists $w]} return
    set t .tooltip
    catch {destroy $t}
    toplevel $t -background #374151
    wm overrideredirect $t 1
    label $t.l -text $text -background #374151 -foreground white -font TkTooltipFont -padx 6 -pady 3
    pack $t.l -padx 1 -pady 1
    set x [expr {[winfo rootx $w]}]
    set y [expr {[winfo rooty $w] + [winfo height $w] + 4}]
    wm geometry $t +$x+$y
}

proc tooltip_hide {} {
    if {[info exists ::rovuv_tooltip_after]} {
        after cancel $::rovuv_tooltip_after
    }
    catch {destroy .tooltip}
}

#---- plug-ins

# Every *.tcl file in the directories of the plug-in path is loaded once.
proc rovuv_load_plugins {} {
    foreach dir [split $::CORVEX_PLUGIN_PATH ";"] {
        if {$dir eq "" || ![file isdirectory $dir]} continue
        foreach file [lsort [glob -nocomplain -directory $dir *.tcl]] {
            if {[catch {uplevel #0 [list source $file]} err]} {
                log_warning "Plug-in $file: $err"
            } else {
                log_note "Plug-in loaded: $file"
            }
        }
    }
}

# The run's fingerprint in the status bar. state: "none" hides it (the run
# checks no fingerprint), "running" shows the value so far, "ok" and
# "mismatch" the outcome of the check at the end of the run.
proc fingerprint_display {state text} {
    set l .statusbar.fingerprint
    if {![winfo exists $l]} return
    if {$state eq "none"} {
        pack forget $l
        return
    }
    set style [dict get {running StatusMuted.TLabel ok FingerprintOk.TLabel mismatch FingerprintBad.TLabel} $state]
    $l configure -text $text -style $style
    # packed ahead of the next-module label, which takes what space is left
    if {[lsearch [pack slaves .statusbar] $l] < 0} {
        pack $l -side right -before .statusbar.nextlabel
    }
}
