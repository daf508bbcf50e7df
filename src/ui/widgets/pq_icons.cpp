/*
 * Draws icons from SVG fragments into pixmaps, on demand and cached. A name goes through shape,
 * which gives the fragment, renderIcon, which colours and rasterises it, and pqIconPixmap, which
 * keeps the result in QPixmapCache by name, pixel size and colour. PqIconEngine and PqIconView
 * both end in pqIconPixmap: the engine serves QIcon with a colour fixed at creation, the view asks
 * a function for its colour at each paint. QPixmap and its cache belong to the GUI thread, so the
 * drawing does too.
 */
#include "ui/widgets/pq_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace pq {
namespace {

// 24 x 24 shapes; "C" is replaced by the colour.
const char *shape(PqIconName name) {
  // There is no default label, so a compiler that checks enum switches can report a name without a
  // shape. A fragment has to fit the 0 to 24 box, stroke width included, as the rest is cut off at
  // the pixmap's edge. The colour must be the whole attribute value "C": a letter C inside path
  // data, as in "20.5C6 16", is a curve command and is left alone.
  switch (name) {
    // A bent path needs fill="none": SVG fills paths in black by default, so this chevron would
    // become a black triangle with a coloured edge.
    case PqIconName::back:
      return R"(<path d="M15 5 8 12l7 7" fill="none" stroke="C" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::refresh:
      return R"(<g fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M20 12a8 8 0 1 1-2.4-5.7"/><path d="M20 4v5h-5"/></g>)";
    // The dot stands outside the group so that it doesn't inherit the stroke, which would grow its
    // radius from 1.6 to 2.4.
    case PqIconName::analysis:
      return R"(<g fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="3" width="18" height="18" rx="3.5"/><path d="M7 16.5l3.2-4 2.8 2.3L17 9"/><path d="M14.5 9H17v2.5"/></g><circle cx="18.6" cy="4.6" r="1.6" fill="C"/>)";
    case PqIconName::bolt:
      return R"(<path d="M13.5 2 4.5 13.5H11L10 22l9.5-12.5H13z" fill="C"/>)";
    // The bar stands above the dot; info has the same ring with the dot on top, so keep the two
    // apart when editing either.
    case PqIconName::error:
      return R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 7v6.2" stroke="C" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="16.6" r="1.3" fill="C"/>)";
    case PqIconName::badge:
      return R"(<path d="M12 2.5 19.5 5.8v5.6c0 4.6-3.1 8.4-7.5 10.1-4.4-1.7-7.5-5.5-7.5-10.1V5.8z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><path d="m8.6 12 2.4 2.4 4.6-4.8" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::chat:
      return R"(<path d="M5 4.5h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H10l-4.5 3.5V17.5H5a2 2 0 0 1-2-2v-9a2 2 0 0 1 2-2z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/><circle cx="8" cy="11" r="1.2" fill="C"/><circle cx="12" cy="11" r="1.2" fill="C"/><circle cx="16" cy="11" r="1.2" fill="C"/>)";
    case PqIconName::supportAgent:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"><path d="M5 13v-1.5a7 7 0 0 1 14 0V13"/><path d="M19 17.5c0 2-2 3-4.5 3H13"/></g><rect x="3.5" y="12" width="4" height="6" rx="1.6" fill="C"/><rect x="16.5" y="12" width="4" height="6" rx="1.6" fill="C"/><circle cx="12" cy="11.5" r="2.6" fill="C"/>)";
    case PqIconName::person:
      return R"(<circle cx="12" cy="8.2" r="4" fill="C"/><path d="M4.5 20.5c.6-4 3.7-6.5 7.5-6.5s6.9 2.5 7.5 6.5z" fill="C"/>)";
    case PqIconName::picture:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"><rect x="3" y="4.5" width="18" height="15" rx="2.5"/><path d="m3.5 17 5-5 4 4 2.5-2.5 5 4.5"/></g><circle cx="15.8" cy="9" r="1.7" fill="C"/>)";
    case PqIconName::brokenPicture:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"><path d="M13 4.5h6a2 2 0 0 1 2 2v4.5l-3 2-3-2.5"/><path d="M11 19.5H5a2 2 0 0 1-2-2v-11a2 2 0 0 1 2-2h5l-1.5 4 3 2.5-2 3z"/><path d="M21 14v3.5a2 2 0 0 1-2 2h-4.5"/></g>)";
    // The fold line is a fixed half-transparent white, whatever colour is asked for.
    case PqIconName::send:
      return R"(<path d="M3.5 11.2 20.5 3.5l-4.7 17-4.4-6.6z" fill="C"/><path d="m11.4 13.9 9.1-10.4" stroke="white" stroke-opacity=".55" stroke-width="1.2"/>)";
    // Separate straight lines enclose no area, so the default black fill has nothing to paint and
    // fill="none" can be left out.
    case PqIconName::close:
      return R"(<path d="M7 7l10 10M17 7 7 17" stroke="C" stroke-width="2.2" stroke-linecap="round"/>)";
    case PqIconName::bell:
      return R"(<path d="M6 16v-5c0-3.4 2.3-6 6-6s6 2.6 6 6v5l2 2H4z" fill="C"/><circle cx="12" cy="4.2" r="1.5" fill="C"/><path d="M9.8 19.2a2.2 2.2 0 0 0 4.4 0z" fill="C"/>)";
    case PqIconName::sweep:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M17.5 3 13.5 11"/><path d="M8.5 11h10l1.5 9.5H4.5z"/><path d="M9.8 15 9 20.5M13.3 15l-.8 5.5M16.8 15l-.8 5.5"/></g>)";
    // The tick stays white in every theme, so the colour asked for has to contrast with white for
    // it to show.
    case PqIconName::checkCircle:
      return R"(<circle cx="12" cy="12" r="10" fill="C"/><path d="m7.5 12.3 3.1 3.1 6.1-6.2" fill="none" stroke="white" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)";
    // The outer edge is at 9.2 + 1.8 / 2 = 10.1, almost the radius 10 of checkCircle, so swapping
    // the two hardly changes the size.
    case PqIconName::circle:
      return R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="C" stroke-width="1.8"/>)";
    case PqIconName::camera:
      return R"(<g fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"><rect x="3" y="7" width="18" height="13" rx="2.5"/><path d="M8 7l1.5-2.5h5L16 7"/><circle cx="12" cy="13.5" r="3.5"/></g>)";
    case PqIconName::heart:
      return R"(<path d="M12 20.5C6 16 3 12.5 3 8.5 3 5.5 5.5 3.5 8 3.5c1.8 0 3.2 1 4 2.5.8-1.5 2.2-2.5 4-2.5 2.5 0 5 2 5 5 0 4-3 7.5-9 12z" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/>)";
    // The same path as heart, filled and without a stroke. A change to one outline has to be made
    // in the other too, or the heart jumps when it is toggled.
    case PqIconName::heartFilled:
      return R"(<path d="M12 20.5C6 16 3 12.5 3 8.5 3 5.5 5.5 3.5 8 3.5c1.8 0 3.2 1 4 2.5.8-1.5 2.2-2.5 4-2.5 2.5 0 5 2 5 5 0 4-3 7.5-9 12z" fill="C"/>)";
    case PqIconName::trophy:
      return R"(<g fill="none" stroke="C" stroke-width="2" stroke-linecap="round"><path d="M6.5 5.5h-2a3 3 0 0 0 3 5"/><path d="M17.5 5.5h2a3 3 0 0 1-3 5"/><path d="M12 14.5V18"/></g><path d="M6.5 3.5h11V9c0 3.5-2.5 5.5-5.5 5.5S6.5 12.5 6.5 9z" fill="C"/><rect x="7.5" y="18" width="9" height="3" rx="1" fill="C"/>)";
    case PqIconName::gift:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"><rect x="4.5" y="11" width="15" height="9.5"/><rect x="3" y="7.5" width="18" height="3.5"/><path d="M12 7.5v13"/><path d="M12 7.5C9 2 5 5 8 7.5M12 7.5c3-5.5 7-2.5 4 0"/></g>)";
    case PqIconName::megaphone:
      return R"(<path d="M3 9.5h4l9-5v15l-9-5H3z" fill="C"/><g fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M7 14.5 8.5 20h2l-.5-4.5"/><path d="M19 9l2-1M19.5 12h2M19 15l2 1"/></g>)";
    case PqIconName::play:
      return R"(<path d="M7 4.5 19.5 12 7 19.5z" fill="C"/>)";
    // The bars run from y 4.5 to 4.5 + 15 = 19.5, the same height as the play triangle, so a
    // button can switch between them without a jump.
    case PqIconName::pause:
      return R"(<rect x="6.5" y="4.5" width="4" height="15" rx="1" fill="C"/><rect x="13.5" y="4.5" width="4" height="15" rx="1" fill="C"/>)";
    case PqIconName::eye:
      return R"(<path d="M2 12c3-6 17-6 20 0-3 6-17 6-20 0z" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/><circle cx="12" cy="12" r="3" fill="C"/>)";
    case PqIconName::thumbUp:
      return R"(<g fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"><rect x="3" y="10" width="4" height="10" rx="1"/><path d="M7 10l4-6.5c1.5 0 2.6 1.1 2.2 2.8l-.6 3.2h5.9c1.5 0 2.5 1.5 2.1 2.8l-1.8 6.2c-.3 1-1.1 1.5-2 1.5H7"/></g>)";
    case PqIconName::video:
      return R"(<g fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"><rect x="2.5" y="6" width="13.5" height="12" rx="2"/><path d="M16 10l5.5-3.5v11L16 14"/></g>)";
    case PqIconName::warning:
      return R"(<path d="M12 3l10 17.5H2z" fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"/><path d="M12 9.5V14" stroke="C" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="17.3" r="1.2" fill="C"/>)";
    // The front sheet is not filled, so the rear one is drawn just where it shows: from the
    // front's top edge at (8, 8) round to its right edge at (16, 16).
    case PqIconName::copy:
      return R"(<g fill="none" stroke="C" stroke-width="2" stroke-linejoin="round"><rect x="3.5" y="8" width="12.5" height="12.5" rx="2"/><path d="M8 8V3.5h12.5V16H16"/></g>)";
    case PqIconName::arrowForward:
      return R"(<path d="M4 12h15M13 6l6 6-6 6" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::chart:
      return R"(<path d="M3 3v18h18M6.5 16l4-5 3.5 3 6-8" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::fullscreen:
      return R"(<path d="M3 9V3h6M15 3h6v6M21 15v6h-6M9 21H3v-6" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    // Each corner has the same end points as in fullscreen but bends inwards: the first one turns
    // at (9, 9) instead of (3, 3).
    case PqIconName::fullscreenExit:
      return R"(<path d="M3 9h6V3M15 3v6h6M21 15h-6v6M9 21v-6H3" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::volume:
      return R"(<path d="M3 9h4l5-4.5v15L7 15H3z" fill="C"/><path d="M15.5 9a4 4 0 0 1 0 6M17.5 6a8 8 0 0 1 0 12" fill="none" stroke="C" stroke-width="2" stroke-linecap="round"/>)";
    // The speaker is the same path as in volume, so muting changes the right-hand part alone; edit
    // both together.
    case PqIconName::volumeOff:
      return R"(<path d="M3 9h4l5-4.5v15L7 15H3z" fill="C"/><path d="M15.5 9l5.5 6M21 9l-5.5 6" stroke="C" stroke-width="2" stroke-linecap="round"/>)";
    // Two arcs of radius 8.5 make the crescent. The second starts at (9.4, 4) and moves by (10.6,
    // 10.6), which returns it to the start at (20, 14.6).
    case PqIconName::darkMode:
      return R"(<path d="M20 14.6A8.5 8.5 0 0 1 9.4 4a8.5 8.5 0 1 0 10.6 10.6z" fill="none" stroke="C" stroke-width="1.9" stroke-linejoin="round"/>)";
    case PqIconName::lightMode:
      return R"(<circle cx="12" cy="12" r="4.2" fill="none" stroke="C" stroke-width="1.9"/><g stroke="C" stroke-width="1.9" stroke-linecap="round"><path d="M12 2.5v2.2M12 19.3v2.2M2.5 12h2.2M19.3 12h2.2M5.3 5.3l1.6 1.6M17.1 17.1l1.6 1.6M5.3 18.7l1.6-1.6M17.1 6.9l1.6-1.6"/></g>)";
    case PqIconName::more:
      return R"(<circle cx="12" cy="5.5" r="1.9" fill="C"/><circle cx="12" cy="12" r="1.9" fill="C"/><circle cx="12" cy="18.5" r="1.9" fill="C"/>)";
    case PqIconName::star:
      return R"(<path d="m12 3.2 2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17.2l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z" fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"/>)";
    case PqIconName::list:
      return R"(<g stroke="C" stroke-width="1.9" stroke-linecap="round"><path d="M9 6.5h11M9 12h11M9 17.5h11"/></g><circle cx="4.8" cy="6.5" r="1.3" fill="C"/><circle cx="4.8" cy="12" r="1.3" fill="C"/><circle cx="4.8" cy="17.5" r="1.3" fill="C"/>)";
    case PqIconName::calendar:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"><rect x="3.5" y="5" width="17" height="15.5" rx="2.5"/><path d="M3.5 10h17M8 3v4M16 3v4"/></g><rect x="7" y="13" width="3" height="3" rx=".6" fill="C"/>)";
    // Not a filled copy of megaphone, whose horn is solid already: the handle is solid here too,
    // and one arc replaces the three short rays.
    case PqIconName::megaphoneFilled:
      return R"(<path d="M4 9.5h3.5L16 5v14l-8.5-4.5H4z" fill="C" stroke="C" stroke-width="1.6" stroke-linejoin="round"/><path d="M7.5 14.5 9 20h2.5l-1-5z" fill="C"/><path d="M19 9.5a3.5 3.5 0 0 1 0 5" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case PqIconName::pin:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"><path d="M9 3.5h6l-1 6 3.5 3.5v1.5h-11V13L10 9.5z"/><path d="M12 14.5V21"/></g>)";
    // The head's path is the one in pin. Its stroke is kept beside the fill so that the outer size
    // stays close to the outlined pin: 0.8 beyond the path here, 0.9 there.
    case PqIconName::pinFilled:
      return R"(<path d="M9 3.5h6l-1 6 3.5 3.5v1.5h-11V13L10 9.5z" fill="C" stroke="C" stroke-width="1.6" stroke-linejoin="round"/><path d="M12 14.5V21" stroke="C" stroke-width="1.9" stroke-linecap="round"/>)";
    case PqIconName::chevronRight:
      return R"(<path d="m9.5 5.5 6.5 6.5-6.5 6.5" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::add:
      return R"(<path d="M12 4.5v15M4.5 12h15" stroke="C" stroke-width="2.3" stroke-linecap="round"/>)";
    case PqIconName::search:
      return R"(<circle cx="10.5" cy="10.5" r="6.2" fill="none" stroke="C" stroke-width="2"/><path d="m15.2 15.2 5 5" stroke="C" stroke-width="2.2" stroke-linecap="round"/>)";
    case PqIconName::trash:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"><path d="M4 6.5h16M9.5 6.5V4h5v2.5"/><path d="M6 6.5 7 20.5h10l1-14"/><path d="M10 10.5v6M14 10.5v6"/></g>)";
    case PqIconName::dragHandle:
      return R"(<g fill="C"><circle cx="9" cy="6" r="1.7"/><circle cx="15" cy="6" r="1.7"/><circle cx="9" cy="12" r="1.7"/><circle cx="15" cy="12" r="1.7"/><circle cx="9" cy="18" r="1.7"/><circle cx="15" cy="18" r="1.7"/></g>)";
    case PqIconName::flame:
      return R"(<path d="M12 2.5c.6 3.4 5.5 6 5.5 11a5.5 5.5 0 0 1-11 0c0-2.6 1.4-4.2 2.6-5.3.2 1.8.9 3 2.2 3.6-.6-3.2.3-6.7.7-9.3z" fill="C"/>)";
    case PqIconName::lineChart:
      return R"(<g fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"><path d="M3.5 3.5v17h17"/><path d="m7 15 4-4.5 3 2.5 5.5-6.5"/></g>)";
    // The wicks stop at the bodies: the right one covers y 3 to 6 and 14 to 18 around a body from
    // 6 to 14. A single line would show through the hollow body.
    case PqIconName::candlestick:
      return R"(<g stroke="C" stroke-width="1.7" stroke-linecap="round"><path d="M7 3v4M7 16v5M17 3v3M17 14v4"/></g><rect x="4.5" y="7" width="5" height="9" rx="1" fill="C"/><rect x="14.5" y="6" width="5" height="8" rx="1" fill="none" stroke="C" stroke-width="1.7"/>)";
    case PqIconName::help:
      return R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="C" stroke-width="1.8"/><path d="M9.4 9.4a2.7 2.7 0 1 1 3.8 2.5c-.8.4-1.2.9-1.2 1.8v.5" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/><circle cx="12" cy="17.2" r="1.2" fill="C"/>)";
    case PqIconName::tune:
      return R"(<g stroke="C" stroke-width="1.9" stroke-linecap="round"><path d="M4 7h9M17 7h3M4 17h3M11 17h9"/></g><circle cx="15" cy="7" r="2.2" fill="none" stroke="C" stroke-width="1.9"/><circle cx="9" cy="17" r="2.2" fill="none" stroke="C" stroke-width="1.9"/>)";
    case PqIconName::account:
      return R"(<circle cx="12" cy="12" r="9.3" fill="none" stroke="C" stroke-width="1.7"/><circle cx="12" cy="9.6" r="3.2" fill="C"/><path d="M6.2 18.2c1.2-2.3 3.3-3.5 5.8-3.5s4.6 1.2 5.8 3.5A9 9 0 0 1 12 21a9 9 0 0 1-5.8-2.8z" fill="C"/>)";
    case PqIconName::logout:
      return R"(<g fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"><path d="M10 4.5H6a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2h4"/><path d="M10 12h10M16.5 8.5 20 12l-3.5 3.5"/></g>)";
    case PqIconName::rocket:
      return R"(<path d="M12 2.5c3.2 2.3 4.8 5.6 4.5 10.2l-1.8 3.3H9.3l-1.8-3.3C7.2 8.1 8.8 4.8 12 2.5z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><circle cx="12" cy="9" r="1.8" fill="C"/><path d="M7.6 12.5 4.5 15.5l1 4 3.3-3.5M16.4 12.5l3.1 3 -1 4-3.3-3.5" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/><path d="M10.5 18.5 12 21.5l1.5-3" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::home:
      return R"(<path d="M3.5 11 12 4l8.5 7M6 9.5v10.5h4.5v-6h3v6H18V9.5" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::touch:
      return R"(<g fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"><path d="M9.5 13V5.5a1.5 1.5 0 0 1 3 0V11l4.6.9c1 .2 1.6 1.1 1.5 2.1l-.6 5.5-1 2H10l-3.6-4.2a1.5 1.5 0 0 1 2.2-2z"/><path d="M6.3 8a5 5 0 0 1 9.4 0"/></g>)";
    case PqIconName::mouse:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"><rect x="6" y="3" width="12" height="18" rx="6"/><path d="M12 3v6.5M6 9.5h12"/></g>)";
    case PqIconName::label:
      return R"(<path d="M3.5 4.5h8l9 9-7 7-9-9z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><circle cx="8" cy="9" r="1.6" fill="C"/>)";
    case PqIconName::school:
      return R"(<path d="M12 4 1.5 9.5 12 15l10.5-5.5z" fill="C"/><path d="M5.5 12v4.5c1.5 1.8 4 2.8 6.5 2.8s5-1 6.5-2.8V12L12 15.3z" fill="C"/><path d="M21 10v6" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
    // The four signs are plus, minus, times and equals, drawn as bare lines in one path.
    case PqIconName::calculate:
      return R"(<rect x="3.5" y="3.5" width="17" height="17" rx="2.5" fill="none" stroke="C" stroke-width="1.8"/><g stroke="C" stroke-width="1.7" stroke-linecap="round"><path d="M6.8 8.5h4M8.8 6.5v4M13.5 8.5h4M6.9 14.4l3 3M9.9 14.4l-3 3M13.5 14.6h4M13.5 17.2h4"/></g>)";
    case PqIconName::statistics:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"><path d="M4 20.5V13M8.5 20.5V8M13 20.5v-4"/><circle cx="15.5" cy="9" r="4"/><path d="m18.4 11.9 3 3"/></g>)";
    // The bars share a base line: y plus height is 20.5 for each, so a new height needs a matching
    // y.
    case PqIconName::barChart:
      return R"(<g fill="C"><rect x="4" y="11" width="4" height="9.5" rx="1"/><rect x="10" y="4" width="4" height="16.5" rx="1"/><rect x="16" y="8" width="4" height="12.5" rx="1"/></g>)";
    case PqIconName::keyboard:
      return R"(<rect x="2.5" y="6" width="19" height="12" rx="2" fill="none" stroke="C" stroke-width="1.8"/><g fill="C"><rect x="5.3" y="8.8" width="2" height="2" rx=".4"/><rect x="8.8" y="8.8" width="2" height="2" rx=".4"/><rect x="12.3" y="8.8" width="2" height="2" rx=".4"/><rect x="15.8" y="8.8" width="2" height="2" rx=".4"/><rect x="7.5" y="13.2" width="9" height="2" rx=".6"/></g>)";
    case PqIconName::desktop:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><rect x="2.5" y="4" width="19" height="12.5" rx="1.8"/><path d="M9 20.5h6M12 16.5v4"/></g>)";
    // Squares of 4 at a step of 6 leave gaps of 2 and end at 20, which gives the grid a margin of
    // 4 on both sides.
    case PqIconName::apps:
      return R"(<g fill="C"><rect x="4" y="4" width="4" height="4" rx="1"/><rect x="10" y="4" width="4" height="4" rx="1"/><rect x="16" y="4" width="4" height="4" rx="1"/><rect x="4" y="10" width="4" height="4" rx="1"/><rect x="10" y="10" width="4" height="4" rx="1"/><rect x="16" y="10" width="4" height="4" rx="1"/><rect x="4" y="16" width="4" height="4" rx="1"/><rect x="10" y="16" width="4" height="4" rx="1"/><rect x="16" y="16" width="4" height="4" rx="1"/></g>)";
    case PqIconName::insights:
      return R"(<path d="m3 18 5.5-5.5 3.5 3.5 7-7.5" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/><path d="M15.5 2.5l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8zM6 5l.6 1.4L8 7l-1.4.6L6 9l-.6-1.4L4 7l1.4-.6z" fill="C"/>)";
    case PqIconName::info:
      return R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 10.8v6" stroke="C" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="7.4" r="1.3" fill="C"/>)";
  }
  // Every name in the enum has a case above, so this serves a value cast from some other number
  // and gives the function a return on each path.
  return "";
}

}  // namespace

namespace {

// Rasterises one icon into a new px by px pixmap, with px in device pixels. Nothing is cached
// here; pqIconPixmap calls it when its lookup misses, and makes sure that px is at least 1.
QPixmap renderIcon(PqIconName name, int px, const QColor &color) {
  // The quotes are part of the search text, so whole attribute values are replaced and path data
  // is not. The viewBox scales the 24 units to the pixmap: at px = 48 a stroke of 2 becomes 4
  // pixels wide.
  QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") +
                   QByteArray(shape(name)).replace("\"C\"", '"' + color.name().toLatin1() + '"') +
                   "</svg>";
  // name() gives "#rrggbb" without alpha, so a translucent colour passes its alpha as the opacity
  // of the root element: alpha 128 gives about 0.502. Fixed white parts fade along with the rest.
  // The search text with its trailing space matches the opening tag alone.
  if (color.alphaF() < 1.0)
    svg.replace("<svg ",
                QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF()) + "\" ");
  QPixmap pixmap(px, px);
  // A new QPixmap has undefined contents, so without this the area around the shape could show
  // garbage.
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(svg);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  // The painter has to let go of the pixmap before it is handed out, since a pixmap should not be
  // copied while it is being painted on.
  painter.end();
  return pixmap;
}

// Draws the icon at the size asked for, when it is first painted: building a
// screen's buttons then costs no drawing, and each size is drawn once.
class PqIconEngine : public QIconEngine {
 public:
  // Stores the name and colour and draws nothing. The colour stays fixed for this engine's life,
  // so a theme change needs a new icon.
  PqIconEngine(PqIconName name, const QColor &color) : _name(name), _color(color) {}

  // Draws at the pixel density of the painter's device, so the picture is sharp on a scaled
  // screen; without a device the ratio falls back to 1.
  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The shapes are square, so the shorter side sets the size and the rest is split evenly: in a
    // 40 x 24 rectangle the icon is 24 x 24 and starts 8 from the left.
    const int side = qMin(rect.width(), rect.height());
    const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2,
                       side, side);
    // The pixmap has side * ratio pixels and is fitted to the logical target, so at ratio 2 a
    // target of 24 receives 48 pixels.
    painter->drawPixmap(target, _forMode(pqIconPixmap(_name, side, _color, ratio), mode));
  }
  // Without a scale, logical and device pixels are the same, so this is scaledPixmap at 1.0.
  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  // The size is in device pixels; the caller sets the ratio on the result.
  QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    // As in paint, the shorter side decides, so the result is square even if the size is not.
    const int side = qMin(size.width(), size.height());
    // pqIconPixmap multiplies by the ratio, so the size is divided by it first: 48 at scale 2
    // becomes 24 and comes back as 48 pixels. A scale below 1 counts as 1, and the logical size is
    // kept at 1 or more.
    QPixmap pm =
        pqIconPixmap(_name, qMax(1, qRound(side / qMax(scale, 1.0))), _color, qMax(scale, 1.0));
    // Takes back the ratio that pqIconPixmap has set, as the caller would otherwise find one
    // already applied. This changes the local copy and not the cached pixmap.
    pm.setDevicePixelRatio(1.0);
    return _forMode(pm, mode);
  }
  // Has to agree with the square that scaledPixmap returns, or a caller would reserve the wrong
  // room: 40 x 24 gives 24 x 24.
  QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
    const int side = qMin(size.width(), size.height());
    return QSize(side, side);
  }
  // QIcon clones its engine when a shared icon is about to change. Name and colour are the whole
  // state, so a new field must be passed on here as well.
  QIconEngine *clone() const override { return new PqIconEngine(_name, _color); }
  // Names the kind of engine, not the picture: it is the same for every icon, so it can't serve as
  // a cache key.
  QString key() const override { return QStringLiteral("PqIconEngine"); }

 private:
  static QPixmap _forMode(const QPixmap &pm, QIcon::Mode mode) {
    // Active looks like Normal, so hovering doesn't change the icon. Disabled and Selected go on
    // to the style.
    if (mode == QIcon::Normal || mode == QIcon::Active) return pm;
    QStyleOption option;
    // A style takes the colours for the altered picture from the option's palette, so the
    // application's current one is filled in. The result is made anew at each call; just the
    // normal picture is in this file's cache.
    option.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, pm, &option);
  }

  PqIconName _name;
  QColor _color;
};

}  // namespace

// Gives the icon at a logical size, with the ratio set on the result. The key holds the enum's
// number, the device pixels and the colour with its alpha, for example "pq-icon:0:24:#ff000000"
// for back in opaque black. Without the alpha, a faded icon and a solid one would share an entry.
// The ratio isn't in the key: 24 at ratio 2 and 48 at ratio 1 are the same 48 pixels.
QPixmap pqIconPixmap(PqIconName name, int size, const QColor &color, qreal devicePixelRatio) {
  // Rounded to whole pixels, 24 at ratio 1.5 giving 36, and never below 1, so that a size of 0
  // still yields a pixmap that can be painted on.
  const int px = qMax(1, qRound(size * devicePixelRatio));
  // Screens ask for the same few icons again on every paint and rebuild.
  const QString key =
      QStringLiteral("pq-icon:%1:%2:%3").arg(int(name)).arg(px).arg(color.name(QColor::HexArgb));
  QPixmap pixmap;
  // The cache may drop entries at any time to stay within its limit, so a miss is normal and just
  // means drawing again.
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = renderIcon(name, px, color);
    // The pixmap drawn above is what gets returned, so the result doesn't depend on the cache
    // accepting it.
    QPixmapCache::insert(key, pixmap);
  }
  // Set after the lookup because callers with different ratios can share an entry. QPixmap is
  // implicitly shared and detaches on this change, so the cached one is not touched.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

// The QIcon takes ownership of the engine and deletes it. No drawing happens until the icon is
// painted or asked for a pixmap.
QIcon pqIcon(PqIconName name, const QColor &color) {
  return QIcon(new PqIconEngine(name, color));
}

}  // namespace pq

namespace pq {

// The colour function is kept and called at each paint, so it has to be callable, and whatever it
// refers to must live as long as the view.
PqIconView::PqIconView(PqIconName name, int size, std::function<QColor()> color, QWidget *parent)
    : QWidget(parent), _name(name), _color(std::move(color)) {
  // The fixed square lets paintEvent use width() as the icon's size; a layout can't stretch it.
  setFixedSize(size, size);
}

void PqIconView::setIconName(PqIconName name) {
  _name = name;
  // Schedules a repaint instead of drawing at once, so several changes in a row can end in a
  // single paint.
  update();
}

void PqIconView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The pixmap carries the screen's ratio, so it covers the widget exactly: a view of 20 at ratio
  // 2 draws 40 pixels over 20 logical ones. The ratio is read at each paint, which lets the view
  // follow a move to another screen.
  p.drawPixmap(0, 0, pqIconPixmap(_name, width(), _color(), devicePixelRatioF()));
}

}  // namespace pq
