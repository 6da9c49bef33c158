#
# What Rovuv remembers between sessions: the main window's geometry, the
# width of the object tree, and the options the user changed in this
# window (they then win over the ini file's [Rovuv] section). Kept in
# $XDG_CONFIG_HOME/corvex/rovuv.conf (default ~/.config), one "key = value"
# line each. The file is read as data, never evaluated; a file that cannot be
# read as such is ignored with a warning.
#

# Options changed through the windows: name -> value.
set ::prefs_options [dict create]

proc prefs_file {} {
    global env
    if {[info exists env(XDG_CONFIG_HOME)] && [file pathtype $env(XDG_CONFIG_HOME)] eq "absolute"} {
        set dir $env(XDG_CONFIG_HOME)
    } elseif {[info exists env(HOME)] && $env(HOME) ne ""} {
        set dir [file join $env(HOME) .config]
    } else {
        return ""
    }
    return [file join $dir corvex rovuv.conf]
}

# Run-time options that may be kept, with the pattern of a valid value.
array set ::prefs_optionsyntax {
    stepdelay       {^[0-9]+(\.[0-9]+)? ?(ms|s)?$}
    updatefreq_fast {^[0-9]+$}
    updatefreq_express {^[0-9]+$}
    methodcalls_delay {^[0-9]+$}
    animation_speed {^[0-9]+(\.[0-9]+)?$}
    logmaxlines     {^[0-9]+$}
}
foreach flag {bkpts_enabled animation_enabled nexteventmarkers senddirect_arrows anim_methodcalls
              animation_msgnames animation_msgclassnames animation_msgcolors penguin_mode showlayouting
              bubbles print_banners use_mainwindow expressmode_autoupdate} {
    set ::prefs_optionsyntax($flag) {^[01]$}
}

proc prefs_warning {text} {
    puts stderr "Warning: $text"
    if {[winfo exists .main.text]} {log_warning "Warning: $text"}
}

proc prefs_load {} {
    set file [prefs_file]
    if {$file eq "" || ![file exists $file]} return
    if {[catch {
        set f [open $file r]
        fconfigure $f -encoding utf-8
        set content [read $f 65536]
        close $f
    } err]} {
        prefs_warning "cannot read $file: $err (ignored)"
        return
    }
    # everything is checked before anything is used
    set settings [dict create]
    set lineno 0
    foreach line [split $content "\n"] {
        incr lineno
        set line [string trim $line]
        if {$line eq "" || [string index $line 0] eq "#"} continue
        if {![regexp {^([a-z][a-z0-9_.]*)\s*=\s*(.*)$} $line -> key value]} {
            prefs_warning "$file:$lineno: not a \"key = value\" line; the file is ignored"
            return
        }
        set ok 0
        if {$key eq "geometry"} {
            set ok [regexp {^[0-9]{2,5}x[0-9]{2,5}([+-]-?[0-9]{1,5}[+-]-?[0-9]{1,5})?$} $value]
        } elseif {$key eq "treewidth"} {
            set ok [regexp {^[0-9]{1,4}$} $value]
        } elseif {[regexp {^option\.(.+)$} $key -> name] && [info exists ::prefs_optionsyntax($name)]} {
            set ok [regexp $::prefs_optionsyntax($name) $value]
        }
        if {!$ok} {
            prefs_warning "$file:$lineno: bad entry `$line'; the file is ignored"
            return
        }
        dict set settings $key $value
    }
    dict for {key value} $settings {
        switch -glob -- $key {
            geometry {prefs_apply_geometry $value}
            treewidth {set ::prefs_treewidth $value}
            option.* {
                set name [string range $key 7 end]
                cvx_setsimoption $name $value
                dict set ::prefs_options $name $value
            }
        }
    }
}

# The geometry, shrunk to the screen if it no longer fits.
proc prefs_apply_geometry {geom} {
    regexp {^([0-9]+)x([0-9]+)(.*)$} $geom -> w h pos
    set sw [winfo screenwidth .]
    set sh [winfo screenheight .]
    if {$w > $sw} {set w $sw}
    if {$h > $sh} {set h $sh}
    if {[regexp {^\+([0-9]+)\+([0-9]+)$} $pos -> x y] && ($x >= $sw - 40 || $y >= $sh - 40)} {
        set pos ""
    }
    wm geometry . ${w}x$h$pos
}

# An option was changed through the windows: remember its new value.
proc prefs_option_changed {name} {
    dict set ::prefs_options $name [cvx_getsimoption $name]
}

proc prefs_save {} {
    set file [prefs_file]
    if {$file eq ""} return
    set lines [list "# Rovuv's settings, written when it exits. Delete the file to forget them."]
    lappend lines "geometry = [wm geometry .]"
    if {".treepanel" in [.pw panes]} {
        lappend lines "treewidth = [.pw sashpos 0]"
    }
    dict for {name value} $::prefs_options {
        # stepdelay reads back as "300 ms"
        regsub { ms$} $value ms value
        lappend lines "option.$name = $value"
    }
    if {[catch {
        file mkdir [file dirname $file]
        set tmp $file.tmp[pid]
        set f [open $tmp w]
        fconfigure $f -encoding utf-8
        puts $f [join $lines "\n"]
        close $f
        file rename -force $tmp $file
    } err]} {
        catch {file delete $tmp}
        puts stderr "Warning: cannot save the settings in $file: $err"
    }
}
