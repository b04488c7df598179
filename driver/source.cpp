#include "driver/source.h"

#include <cmath>

#include "driver/run_context.h"
#include "driver/run_state.h"

namespace driver {

namespace {

using textout::free_line;

// A first-event banner line goes to the console, then to the report file.
void banner(run_context& ctx, const free_line& line) {
  textout::write(ctx.console, line);
  textout::write(ctx.report(), line);
}

}  // namespace

bool run_source(run_context& ctx, run_state& st) {
  event_state& ev = st.event;
  const bool first = ev.ievent == 1;
  hbook::store& hb = ctx.hbook;

  if (first) banner(ctx, free_line().t(" Lambda from Distribution "));
  ev.lamda_start = hb.HRNDM1(99);
  hb.HF1(101, ev.lamda_start, 1.0f);  // every drawn wavelength, kept or not
  if (!wavelength_kept(ev.lamda_start)) return false;

  ev.entry.en = start_energy(ev.lamda_start);
  ev.enstart = ev.entry.en;
  hb.HF1(20, static_cast<float>(ev.entry.en), 1.0f);

  ctx.ranlux_stream->RANLUX(ev.rvec.data(), 7);
  if (first) {
    banner(ctx, free_line().t(" !!!!Running with Bz gradient: ").t("Bz.dat              ").t(" !!!!"));
    banner(ctx, free_line().t("      ! pi-coil ON !    "));
    banner(ctx, free_line().t("      ! No Septum Upstream ! "));
    banner(ctx, free_line());
    banner(ctx, free_line().t(" ! Running with Flat xy-distribution !"));
  }

  // Start point, uniform over the 11 cm x 11 cm square; x passes through
  // single precision on the way.
  const auto& r = ev.rvec;
  ev.xstart4 = static_cast<float>((2.0 * double(r[2]) - 1.0) * 5.5);
  ev.entry.x = ev.xstart4;
  ev.xstart = ev.entry.x;
  ev.entry.y = (2.0 * double(r[3]) - 1.0) * 5.5;
  ev.entry.z = 0.0;

  if (first) {
    banner(ctx, free_line());
    banner(ctx, free_line().t(" ! Cosine Angular Dist.!").d(0.0035).d(0.01));
    banner(ctx, free_line());
  }

  // Start angles: asin of a uniform number gives a cosine-shaped density
  // whose half-width grows with the wavelength.
  const double lam = ev.lamda_start;
  ev.entry.thx = std::asin(2.0 * double(r[0]) - 1.0) * (lam * 0.007 / 3.14159);
  ev.entry.thy = std::asin(2.0 * double(r[1]) - 1.0) * (lam * 0.02 / 3.14159);
  ev.thxstart = ev.entry.thx;
  ev.thystart = ev.entry.thy;

  // Start-plane tallies.
  const physics::neutron_state& s = ev.entry;
  source_tallies& t = st.source;
  hb.HF1(31, static_cast<float>(ev.thxstart), 1.0f);
  hb.HF1(32, static_cast<float>(ev.thystart), 1.0f);
  t.npsm += 1.0;
  t.fluxpsm += 8.264462809917355e-10;  // 1 / (121 cm^2 * 1e7 neutrons)
  if (s.x * s.x + s.y * s.y <= 0.390625) t.fluxpsmc += 8.148739969251239e-08;
  t.capfpsm += 5.0 / physics::RSQRT(s.en);
  hb.HF1(1, static_cast<float>(s.x), 1.0f);
  hb.HF1(10, static_cast<float>(s.y), 1.0f);
  hb.HF2(2220, static_cast<float>(s.x), static_cast<float>(s.y), 407600.0f);
  if (std::fabs(s.y) <= 0.5) hb.HF1(441, static_cast<float>(s.x), 8152.0f);
  if (std::fabs(s.x) <= 0.5) hb.HF1(442, static_cast<float>(s.y), 8152.0f);
  return true;
}

}  // namespace driver
