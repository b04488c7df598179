/*
 * Runs every event of a run. run_events clears each stage's run tallies, then for each event
 * number resets the per-event state and passes the neutron through the source, upstream, upstream
 * targets, coil, downstream targets, downstream and detector stages, stopping at the first stage
 * that drops it.
 */
#include "driver/event_loop.h"

#include <string>

#include "driver/detector.h"
#include "driver/downstream.h"
#include "driver/picoil.h"
#include "driver/run_context.h"
#include "driver/run_state.h"
#include "driver/source.h"
#include "driver/target_region.h"
#include "driver/upstream.h"

namespace driver {

void reset_event(run_state& st) {
  event_state& ev = st.event;
  ev.pltot = 0.0;
  ev.pltar = 0.0;
  ev.thtot = 0.0;
  ev.wgt = 1.0f;
  ev.altwgt = 1.0f;
  ev.tar1flg = ev.tar2flg = ev.beamscflg = false;
  ev.endif1 = ev.endif2 = false;
  ev.bounce1 = ev.bounce2 = ev.bounce3 = false;
  ev.nscat1 = 0;
  ev.nscat2 = 0;
}

void run_event(run_context& ctx, run_state& st) {
  // A stage that drops the neutron ends the event at once.
  if (!run_source(ctx, st)) return;
  if (!run_upstream(ctx, st)) return;
  if (!run_upstream_targets(ctx, st)) return;
  if (!run_picoil(ctx, st)) return;
  if (!run_downstream_targets(ctx, st)) return;
  if (!run_downstream(ctx, st)) return;
  run_detector(ctx, st);
}

void run_events(run_context& ctx, run_state& st) {
  st.source = {};
  st.upstream = {};
  st.targets = {};
  st.picoil = {};
  st.downstream = {};
  st.detector = {};
  st.startup.wgtfac = 1.0;

  for_each_event(1, st.startup.Nevents, [&](std::int32_t ievent) {
    st.event.ievent = ievent;
    // The reset comes before the stages, so no flag, weight or path length carries over from the
    // previous event.
    reset_event(st);
    run_event(ctx, st);
    // A progress line appears at events 1000000, 2000000 and so on, so a run of 999999 events
    // prints none.
    if (ievent % 1000000 == 0) ctx.console.put_line(textout::fmt_i(ievent, 12) + "  events");
  });
}

}  // namespace driver
