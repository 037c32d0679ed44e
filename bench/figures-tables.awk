# The results tables of bench/README.md, in Markdown, from the figures of one session in the folder
# `out`: count.shipped, count.floorpair, count.1000 and bench.timed (glslpad_bench), models.timed
# (glslpad_model_bench), limits.count and limits.timed (run-limits.sh). `conditions` is the line that heads them. Run by
# bench-figures.sh: awk -v conditions=... -v out=DIR -f figures-tables.awk
    # "key median min max" (glslpad_bench) or "key median [reps] spread" (run-limits.sh)
    function load(file, prefix,    line, f) {
        while ((getline line < file) > 0) {
            if (line ~ /^#/) continue
            split(line, f, " ")
            if (f[2] ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/) v[prefix f[1]] = f[2] + 0
        }
        close(file)
    }
    function has(k) { return k in v }
    function mega(x) { return sprintf("%.1f M", x / 1e6) }
    function count(x) { return x >= 1e5 ? mega(x) : sprintf("%.0f", x) }
    function ms(x) { return x >= 100 ? sprintf("%.0f", x) : sprintf("%.3g", x) }
    function ratio(a, b) { return (a > 0 && b > 0) ? sprintf("%.3f", a / b) : "" }
    function cell(k, fmt) { return has(k) ? (fmt == "ms" ? ms(v[k]) : count(v[k])) : "" }
    function known(x) { return x >= 0 ? count(x) : "" }
    function row(name, a, b, limit, what, target,    ra, rb, ca, cb, cl) {
        ra = ratio(a, limit); rb = ratio(b, limit); ca = known(a); cb = known(b); cl = known(limit)
        printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", name, ca, cb, cl, what, ra, rb, target
    }
    function get(k) { return has(k) ? v[k] : -1 }
    function sum(x, y) { return (x > 0 && y > 0) ? x + y : -1 }
    BEGIN {
        load(out "/count.shipped", "s:"); load(out "/count.floorpair", "f:"); load(out "/count.1000", "k:")
        load(out "/limits.count", "l:"); load(out "/limits.timed", "l:"); load(out "/bench.timed", "t:")
        load(out "/models.timed", "m:")

        print "### Results"
        print ""
        print conditions
        print ""
        print "Counted (instructions, callgrind, `LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true QT_HASH_SEED=0`)." \
              " The ratio columns divide by the floor column: glslpad with the shipped pair, then with the floor's pair" \
              " in place of `shaders/phong.*`."
        print ""
        print "| figure | glslpad, shipped pair | glslpad, floor's pair | floor | floor figure | ratio, shipped pair | ratio, floor's pair | target |"
        print "|---|---:|---:|---:|---|---:|---:|---|"
        assets = get("s:cg.floor.assets.instr_per_run")
        su = get("s:cg.startup.instr"); fu = get("f:cg.startup.instr")
        row("`cg.startup`", su, fu, sum(get("s:cg.floor.startup.instr"), assets),
            "`cg.floor.startup` + `cg.floor.assets` (glslpad_floor)", "1.05 (test command)")
        row("`cg.startup`", su, fu, sum(get("l:cg.startup.firstframe.instr"), assets),
            "limit `cg.startup.firstframe` + `cg.floor.assets`", "1.20")
        sc = get("s:cg.frame.cube.instr_per_frame"); fc = get("f:cg.frame.cube.instr_per_frame")
        row("`cg.frame.cube`", sc, fc, get("s:cg.floor.frame.cube.instr_per_frame"),
            "`cg.floor.frame.cube` (glslpad_floor)", "1.02 (test command)")
        row("`cg.frame.cube`", sc, fc, get("l:cg.frame.qt.cube_imm+text.instr_per_frame"),
            "limit `cube_imm+text`", "1.10")
        row("`cg.frame.sphere`", get("s:cg.frame.sphere.instr_per_frame"), get("f:cg.frame.sphere.instr_per_frame"),
            get("l:cg.frame.qt.sphere_imm+text.instr_per_frame"), "limit `sphere_imm+text`", "1.10")
        st = get("s:cg.frame.teapot.instr_per_frame"); ft = get("f:cg.frame.teapot.instr_per_frame")
        lt = get("l:cg.frame.qt.teapot_client176+text.instr_per_frame")
        row("`cg.frame.teapot`", st, ft, lt, "limit `teapot_client176+text`", "1.10")
        row("`cg.frame.teapot` per triangle", st > 0 ? st / 6320 : -1, ft > 0 ? ft / 6320 : -1, lt > 0 ? lt / 6336 : -1,
            "per triangle: ours / 6320, the stand-in / 6336", "1.10")
        lc = get("l:cg.compile.qt_unique_firstdraw.instr_per_run")
        row("`cg.validate`", get("s:cg.validate.instr_per_run"), get("f:cg.validate.instr_per_run"), lc,
            "limit `compile.qt_unique_firstdraw`", "1.10")
        row("`cg.texture_pick`", get("s:cg.texture_pick.instr_per_run"), get("f:cg.texture_pick.instr_per_run"),
            sum(lc, assets), "limit `compile.qt_unique_firstdraw` + `cg.floor.assets`", "-")
        row("`cg.idle` per tick", get("s:cg.idle.instr_per_tick"), get("f:cg.idle.instr_per_tick"),
            get("l:cg.frame.qt.cube_imm+text.instr_per_frame"), "limit `cube_imm+text`", "1.10")
        row("`cg.idle.uniforms0` per tick", get("s:cg.idle.uniforms0.instr_per_tick"), get("f:cg.idle.uniforms0.instr_per_tick"),
            get("l:cg.frame.qt.cube_imm+text.instr_per_frame"), "limit `cube_imm+text`", "1.10")
        row("`cg.idle.uniforms16` per tick", get("s:cg.idle.uniforms16.instr_per_tick"), get("f:cg.idle.uniforms16.instr_per_tick"),
            get("l:cg.frame.qt.cube_imm+text.instr_per_frame"), "limit `cube_imm+text`", "1.10")
        row("`cg.f5`", get("s:cg.f5.instr_per_run"), get("f:cg.f5.instr_per_run"), lc,
            "limit `compile.qt_unique_firstdraw`", "-")
        ef = get("f:cg.external_write.instr_per_run"); f5 = get("f:cg.f5.instr_per_run")
        printf "| `cg.external_write` | %s | %s | %s | glslpad's `cg.f5` with the same pair | %s | %s | - |\n",
            known(get("s:cg.external_write.instr_per_run")), known(ef), known(get("s:cg.f5.instr_per_run")),
            ratio(get("s:cg.external_write.instr_per_run"), get("s:cg.f5.instr_per_run")), ratio(ef, f5)
        row("`cg.startup`, 1000 pairs + 1000 textures", get("k:cg.startup.instr"), -1, su,
            "glslpad's `cg.startup` on the shipped assets", "1.01")
        row("`cg.render`", get("s:cg.render.instr"), get("f:cg.render.instr"), su,
            "glslpad's `cg.startup`: the window's start-up to its first frame", "0.90")
        gp = get("s:cg.check.pairs50.instr"); hp = get("s:cg.check.pairs100.instr")
        row("`cg.check` per pair, pairs 51 to 100", (gp > 0 && hp > 0) ? (hp - gp) / 50 : -1, -1,
            gp > 0 ? gp / 50 : -1, "`cg.check.pairs50` / 50: the mean of the first 50, start included", "< 1 (linear)")
        print ""
        print "Timed (milliseconds; `idle_cpu` in CPU seconds), one session, the limit programs first;" \
              " start-ups alternate with `limit_startup` run by run. These move by tens of percent" \
              " from session to session on a shared machine: the counts are the figures to judge by."
        print ""
        print "| figure | glslpad | limit | limit figure | ratio | target |"
        print "|---|---:|---:|---|---:|---|"
        timed("startup", "t:startup", sum(sum(get("t:startup.compare"), get("l:compile.qt_same_firstdraw.median_ms")), get("t:floor.assets")),
              "`limit_startup` (alternating) + `compile.qt_same_firstdraw` + glslpad's `floor.assets`", "1.20")
        timed("frame.cube", "t:frame.cube", sum(get("l:frame.qt.cube_imm.median_ms"), textms()), "limit `cube_imm` + text", "1.10")
        timed("frame.sphere", "t:frame.sphere", sum(get("l:frame.qt.sphere_imm.median_ms"), textms()), "limit `sphere_imm` + text", "1.10")
        timed("frame.teapot", "t:frame.teapot", sum(get("l:frame.qt.teapot_client176.median_ms"), textms()),
              "limit `teapot_client176` + text", "1.10")
        timed("validate", "t:validate", get("l:compile.qt_unique_firstdraw.median_ms"), "limit `compile.qt_unique_firstdraw`", "1.10")
        timed("texture_pick", "t:texture_pick", sum(get("l:compile.qt_same_firstdraw.median_ms"), get("t:floor.assets")),
              "limit `compile.qt_same_firstdraw` + glslpad's `floor.assets`", "-")
        timed("idle_cpu", "t:idle_cpu", get("l:idle.cube_imm+text.cpu_s"), "limit `idle.cube_imm+text.cpu_s`", "1.10")
        timed("idle_cpu.uniforms0", "t:idle_cpu.uniforms0", get("l:idle.cube_imm+text.cpu_s"), "limit `idle.cube_imm+text.cpu_s`", "1.10")
        timed("idle_cpu.uniforms16", "t:idle_cpu.uniforms16", get("l:idle.cube_imm+text.cpu_s"), "limit `idle.cube_imm+text.cpu_s`", "1.10")
        printf "| `external_write` | %s | %s | glslpad's `f5`; the write waits for its burst of file events to settle | | - |\n",
            cell("t:external_write", "ms"), cell("t:f5", "ms")
        print ""
        print "Memory (KB, peak resident set of one process; growth over 990 texture picks)."
        print ""
        print "| figure | glslpad | floor | floor figure | ratio | target |"
        print "|---|---:|---:|---|---:|---|"
        memory("`startup_rss_peak_kb`", get("t:startup_rss_peak_kb"), get("t:startup_rss_peak_kb.floor"),
               "glslpad_floor's start-up on the same seven images", "1.03")
        for (k in v) if (k ~ /^t:startup_rss_peak_kb\.image/) big = k
        if (big != "") memory("`" substr(big, 3) "`", v[big], -1, "a square PNG of that side as the 2D texture", "< 2.3 GB")
        memory("`rss_growth_kb`", get("t:rss_growth_kb"), 1024, "target", "< 1024")
        models()
    }
    # glslpad_model_bench: a generated model of about a million triangles loaded as the program
    # loads it, against Assimp's own tool on the same file, and its frame against the teapot's.
    function models(    line, grid, perTriangle, format, n) {
        while ((getline line < (out "/models.timed")) > 0) {
            if (line ~ /^# [0-9]+ x [0-9]+ grid/) grid = substr(line, 3)
            if (line ~ /^# per triangle/) perTriangle = substr(line, 3)
        }
        close(out "/models.timed")
        if (!has("m:load.ply")) return
        print ""
        print "Models (`glslpad_model_bench`; milliseconds, KB): " grid "."
        print ""
        print "| figure | glslpad | `assimp info` | ratio |"
        print "|---|---:|---:|---:|"
        n = split("ply obj", format, " ")
        for (i = 1; i <= n; i++) {
            printf "| `load.%s` | %s | %s | %s |\n", format[i], cell("m:load." format[i], "ms"),
                cell("m:load." format[i] ".assimp_info", "ms"), ratio(get("m:load." format[i]), get("m:load." format[i] ".assimp_info"))
            printf "| `load.%s.peak_kb` | %s | | |\n", format[i], whole(get("m:load." format[i] ".peak_kb"))
            printf "| `load.%s.loaded_kb` | %s | | |\n", format[i], whole(get("m:load." format[i] ".loaded_kb"))
        }
        printf "| `frame.model1m` | %s | | |\n", cell("m:frame.model1m", "ms")
        printf "| `frame.teapot` | %s | | |\n", cell("m:frame.teapot", "ms")
        if (perTriangle != "") { print ""; print "Frame " perTriangle "." }
    }
    # What the limit program's frame with the text hint costs more than without it.
    function textms(    with, without) {
        with = get("l:frame.qt.cube_vbo+text.median_ms"); without = get("l:frame.qt.cube_vbo.median_ms")
        if (with > 0 && without > 0) return with - without
        return -1
    }
    function timed(name, key, limit, what, target,    cl, r) {
        cl = ""; if (limit > 0) cl = ms(limit)
        r = ratio(get(key), limit)
        printf "| `%s` | %s | %s | %s | %s | %s |\n", name, cell(key, "ms"), cl, what, r, target
    }
    function whole(x) { if (x >= 0) return sprintf("%.0f", x); return "" }
    function memory(name, ours, other, what, target,    co, cf, r) {
        co = whole(ours); cf = whole(other); r = ratio(ours, other)
        printf "| %s | %s | %s | %s | %s | %s |\n", name, co, cf, what, r, target
    }
