"""Prints Google Benchmark JSON results as one Markdown table: the median of
repeated runs (or the single run), its time and the counters it reports."""
import json
import sys

IGNORED = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
           "iterations", "real_time", "cpu_time", "time_unit", "family_index",
           "per_family_instance_index", "aggregate_name", "aggregate_unit", "error_occurred",
           "error_message"}


def rows(path):
    with open(path, encoding="utf-8") as f:
        runs = json.load(f)["benchmarks"]
    medians = {r["run_name"] for r in runs if r.get("aggregate_name") == "median"}
    for r in runs:
        if r.get("error_occurred"):
            yield r["run_name"], "failed: " + r.get("error_message", ""), ""
            continue
        aggregate = r.get("aggregate_name")
        if (r["run_name"] in medians and aggregate != "median") or aggregate in ("mean", "stddev", "cv"):
            continue
        time = f'{r["real_time"]:.4g} {r["time_unit"]}'
        counters = ", ".join(f"{k} {v:.4g}" for k, v in r.items()
                             if k not in IGNORED and isinstance(v, (int, float)))
        yield r["run_name"], time, counters


print("| benchmark | time | figures |")
print("|---|---|---|")
for path in sys.argv[1:]:
    for name, time, counters in rows(path):
        print(f"| {name} | {time} | {counters} |")
