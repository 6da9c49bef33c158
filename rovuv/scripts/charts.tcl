#
# Charts: the histogram window (the cells of a density estimator as bars)
# and the output-vector window (the newest values of a vector against the
# simulation time). The application draws on <w>.main.canvas at every
# refresh and writes a summary into <w>.bot.info; pointing at a bar or a
# value shows what it holds.
#

proc charts_window {w geom} {
    global rovuv
    inspector_createtoplevel $w $geom
    ttk::frame $w.main -style Panel.TFrame -padding 6
    canvas $w.main.canvas -background white -highlightthickness 0 -borderwidth 0 -width 520 -height 300
    pack $w.main.canvas -fill both -expand 1
    ttk::frame $w.bot -style Status.TFrame
    ttk::label $w.bot.info -style Status.TLabel -anchor w
    pack $w.bot.info -side left -fill x -expand 1
    pack $w.bot -side bottom -fill x
    pack $w.main -side top -fill both -expand 1
    # the picture follows the window's size at once, not at the next event
    bind $w.main.canvas <Configure> [list after idle [list charts_redraw $w]]
}

proc charts_redraw {w} {
    catch {cvx_updateinspector $w}
}

#---- histograms

proc create_histogramwindow {w geom} {
    charts_window $w $geom
    set c $w.main.canvas
    bind $c <Motion> [list histogramwindow_point $w %x %y]
    bind $c <Leave> [list histogramwindow_point $w -1 -1]
    # under the bars, the values of the cell bounds
    canvas $w.main.axis -background white -highlightthickness 0 -borderwidth 0 -height 30
    pack $w.main.axis -fill x -before $c -side bottom
}

# Called by the application when it has drawn the bars: the axis follows
# once Tk is idle.
proc histogramwindow_updated {w} {
    if {[info exists ::histogram_pending($w)]} return
    set ::histogram_pending($w) [after idle [list histogramwindow_axis $w]]
}

# The axis below the bars: a tick and a value at each cell bound (at the
# first, middle and last when there are many cells), and the highest density.
proc histogramwindow_axis {w} {
    unset -nocomplain ::histogram_pending($w)
    if {![winfo exists $w.main.axis]} return
    set a $w.main.axis
    $a delete all
    set summary [cvx_inspectorcommand $w cell]
    if {![regexp {^Histogram: \(([^.]+(?:\.[^.]+)?)\.\.\.(.+)\)  N=\d+  #cells=(\d+)$} $summary -> lo hi cells]} return
    if {$cells < 1} return
    set width [winfo width $w.main.canvas]
    set bounds {}
    set maxpdf 0
    for {set k 0} {$k < $cells} {incr k} {
        if {[catch {cvx_inspectorcommand $w cell $k} text]} return
        if {[regexp {\((.+)\.\.\.(.+)\)  n=.*  PDF=(.+)$} $text -> b0 b1 pdf]} {
            lappend bounds $b0
            if {[string is double -strict $pdf] && $pdf > $maxpdf} {set maxpdf $pdf}
        }
    }
    lappend bounds $hi
    set range [expr {double($hi) - double($lo)}]
    if {$range <= 0} return
    set n [llength $bounds]
    set show [expr {$n <= 13 ? [lsearch -all $bounds *] : [list 0 [expr {$n / 2}] [expr {$n - 1}]]}]
    $a create line 10 1 [expr {$width - 10}] 1 -fill #475569
    foreach i $show {
        set b [lindex $bounds $i]
        set x [expr {int(($width - 20) * (double($b) - $lo) / $range + 10)}]
        $a create line $x 1 $x 5 -fill #475569
        set anchor [expr {$i == 0 ? "nw" : ($i == $n - 1 ? "ne" : "n")}]
        $a create text $x 6 -text $b -anchor $anchor -fill #334155 -font RovuvSmall
    }
    $w.main.canvas delete axislabel
    $w.main.canvas create text [expr {$width - 12}] 4 -text "highest density [format %.4g $maxpdf]" -anchor ne \
        -fill #64748b -font RovuvSmall -tags axislabel
}

# Pointing at a bar shows its cell; elsewhere the summary.
proc histogramwindow_point {w x y} {
    set c $w.main.canvas
    $c itemconfigure highlight -fill black -outline black
    $c dtag highlight
    set cell ""
    if {$x >= 0} {
        foreach item [$c find overlapping [expr {$x - 1}] 0 [expr {$x + 1}] [winfo height $c]] {
            foreach tag [$c gettags $item] {
                if {[regexp {^cell(\d+)$} $tag -> k]} {
                    set cell $k
                    $c addtag highlight withtag $item
                }
            }
        }
    }
    if {$cell ne ""} {
        $c itemconfigure highlight -fill #2563eb -outline #2563eb
        set text [cvx_inspectorcommand $w cell $cell]
    } else {
        set text [cvx_inspectorcommand $w cell]
    }
    $w.bot.info configure -text $text
}

#---- output vectors

proc create_outvectorwindow {w geom} {
    charts_window $w $geom
    set t $w.toolbar
    ttk::separator $t.s1 -orient vertical
    ttk::button $t.config -text "Options..." -style Tool.TButton -command [list outvectorwindow_options $w]
    pack $t.s1 -side left -fill y -padx 4 -pady 2
    pack $t.config -side left
    tooltip $t.config "Scaling and drawing style of the chart"
    set c $w.main.canvas
    bind $c <1> [list outvectorwindow_click $w %x %y]
}

# Clicking a value shows it and moves the marker to its time.
proc outvectorwindow_click {w x y} {
    set c $w.main.canvas
    set nearest [$c find closest $x $y 4]
    foreach tag [$c gettags $nearest] {
        if {[regexp {^value(\d+)$} $tag -> i]} {
            if {![catch {cvx_inspectorcommand $w value $i} text]} {
                $w.bot.info configure -text $text
                after idle [list charts_redraw_keep_info $w $text]
            }
            return
        }
    }
}

proc charts_redraw_keep_info {w text} {
    charts_redraw $w
    catch {$w.bot.info configure -text $text}
}

proc outvectorwindow_options {w} {
    lassign [cvx_inspectorcommand $w config] autoscale factor min max style
    set d $w.options
    catch {destroy $d}
    toplevel $d
    wm title $d "Chart Options"
    wm transient $d $w
    set ::ovw_opt(autoscale) $autoscale
    set ::ovw_opt(factor) $factor
    set ::ovw_opt(min) $min
    set ::ovw_opt(max) $max
    set ::ovw_opt(style) $style
    ttk::frame $d.f -padding 12
    ttk::checkbutton $d.f.auto -text "Scale to the values automatically" -variable ::ovw_opt(autoscale)
    ttk::label $d.f.lf -text "Time per pixel (s):"
    ttk::entry $d.f.ef -textvariable ::ovw_opt(factor) -width 12
    ttk::label $d.f.lmin -text "Minimum:"
    ttk::entry $d.f.emin -textvariable ::ovw_opt(min) -width 12
    ttk::label $d.f.lmax -text "Maximum:"
    ttk::entry $d.f.emax -textvariable ::ovw_opt(max) -width 12
    ttk::label $d.f.ls -text "Drawing style:"
    ttk::combobox $d.f.cs -textvariable ::ovw_opt(style) -state readonly -width 12 \
        -values {dots bars pins sample-hold lines}
    grid $d.f.auto - -sticky w -pady {0 8}
    grid $d.f.lf $d.f.ef -sticky w -pady 2
    grid $d.f.lmin $d.f.emin -sticky w -pady 2
    grid $d.f.lmax $d.f.emax -sticky w -pady 2
    grid $d.f.ls $d.f.cs -sticky w -pady 2
    ttk::frame $d.b -padding {12 0 12 12}
    ttk::button $d.b.ok -text OK -default active -command [list outvectorwindow_options_ok $w $d]
    ttk::button $d.b.cancel -text Cancel -command [list destroy $d]
    pack $d.b.cancel $d.b.ok -side right -padx {6 0}
    pack $d.f -fill both -expand 1
    pack $d.b -fill x
    bind $d <Return> [list outvectorwindow_options_ok $w $d]
    bind $d <Escape> [list destroy $d]
}

proc outvectorwindow_options_ok {w d} {
    global ovw_opt
    foreach key {factor min max} {
        if {![string is double -strict $ovw_opt($key)]} {
            messagebox {Error} "Please enter a number." error ok
            return
        }
    }
    catch {cvx_inspectorcommand $w config $ovw_opt(autoscale) $ovw_opt(factor) $ovw_opt(min) $ovw_opt(max) $ovw_opt(style)}
    destroy $d
    charts_redraw $w
}
