#!/usr/bin/env bash
# Builds and runs every benchmark and prints its figures. The large stores (a million holders) are
# filled once per run in temporary folders, so a whole run takes a while.
#   scripts/bench.sh            every benchmark
#   scripts/bench.sh NAME...    only these: app card export fill query reports service settings stand-ins store central soak
# The 10,000-card soak of the real program (about an hour) runs only when named: scripts/bench.sh soak
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-deps.sh
bash scripts/build.sh build

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(stand-ins card settings app store query reports export service fill)
export QT_QPA_PLATFORM=offscreen
xvfb=(bash scripts/with-xvfb.sh)
echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/{print $2}') GiB, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n1)"
for name in "${wanted[@]}"; do
    echo
    echo "== $name"
    case $name in
        app) build/bench/idvera_app_bench ;;
        card) build/bench/idvera_card_bench ;;
        export) build/bench/idvera_export_bench ;;
        fill) env -u QT_QPA_PLATFORM "${xvfb[@]}" dbus-run-session -- build/bench/idvera_fill_bench ;;
        query) build/bench/idvera_query_bench ;;
        reports) build/bench/idvera_reports_bench ;;
        service) build/bench/idvera_service_bench ;;
        settings) build/bench/idvera_settings_bench ;;
        stand-ins) build/bench/idvera_standins_bench ;;
        store) build/bench/idvera_store_bench --big ;;
        central) build/bench/idvera_central_bench && build/bench/idvera_central_query_bench ;;
        soak) env -u QT_QPA_PLATFORM IDVERA_SOAK_CARDS=10000 QTEST_FUNCTION_TIMEOUT=10800000 "${xvfb[@]}" build/tests/idvera_soak_test ;;
        *) echo "unknown benchmark: $name" >&2; exit 2 ;;
    esac
done
