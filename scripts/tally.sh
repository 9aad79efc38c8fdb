# The test run's tally, sourced by scripts/test and the scripts its phases run.
#
# Every phase reports its test cases once, through tally_add; tally_summary ends the run with
# the line "N passed, N failed" (", N skipped" when any were) over every phase. The counts go to
# the file $TRELVOX_TALLY (made by tally_start and handed to child scripts through the
# environment), one line "PHASE PASSED FAILED SKIPPED" a phase. A phase that counts its cases
# some other way (under Wine, say) calls tally_add with its own figures.

# Starts a fresh tally (unless one is already running for a parent script).
tally_start() {
  if [[ -z "${TRELVOX_TALLY:-}" ]]; then
    TRELVOX_TALLY="$(mktemp "${TMPDIR:-/tmp}/trelvox-tally.XXXXXX")"
    export TRELVOX_TALLY
    TRELVOX_TALLY_OWNER=$$
  fi
}

# tally_add PHASE PASSED FAILED [SKIPPED]: records a phase's counts and prints them.
tally_add() {
  local phase="$1" passed="$2" failed="$3" skipped="${4:-0}"
  echo "== $phase: $passed passed, $failed failed, $skipped skipped" >&2
  # (One word a phase in the file: "windows x64" is kept as windows_x64.)
  if [[ -n "${TRELVOX_TALLY:-}" ]]; then echo "${phase// /_} $passed $failed $skipped" >>"$TRELVOX_TALLY"; fi
}

# tally_ctest PHASE BUILD_DIR [CTEST ARGS...]: runs CTest in BUILD_DIR and adds its test cases:
# each GoogleTest program's cases from the XML report it writes (GTEST_OUTPUT), counted one by
# one; an entry without a report of its own name (a discovered case, a crash before the end, a
# program of another kind) counts as one case, skipped when CTest says so; an entry that failed although its report shows no failure (a leak found at exit,
# say) adds one failed case. Returns non-zero when anything failed.
tally_ctest() {
  local phase="$1" dir="$2"
  shift 2
  local xml="$dir/test-reports/$phase"
  rm -rf "$xml" "$dir/Testing/Temporary/LastTestsFailed.log"
  mkdir -p "$xml"
  local rc=0 log="$xml/ctest.log"
  GTEST_OUTPUT="xml:$(cd "$xml" && pwd)/" ctest --test-dir "$dir" --output-on-failure -j "${TRELVOX_TEST_JOBS:-$(nproc)}" "$@" \
    | tee "$log"
  rc=${PIPESTATUS[0]}
  local names
  names="$(ctest --test-dir "$dir" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p')"
  local failedList="$dir/Testing/Temporary/LastTestsFailed.log"
  local passed=0 failed=0 skipped=0 name report t f d s entryFailed
  while IFS= read -r name; do
    [[ -z "$name" ]] && continue
    entryFailed=0
    [[ -f "$failedList" ]] && grep -qx "[0-9]*:$name" "$failedList" && entryFailed=1
    report=""
    for candidate in "$xml/test_$name.xml" "$xml/$name.xml"; do
      [[ -f "$candidate" ]] && report="$candidate" && break
    done
    if [[ -z "$report" ]]; then
      # One case an entry (every discovered GoogleTest case is one), as CTest saw it.
      if [[ $entryFailed -eq 1 ]]; then
        failed=$((failed + 1))
      elif grep -qF -- " $name " "$log" && grep -F -- " $name " "$log" | grep -q '\*\*\*Skipped'; then
        skipped=$((skipped + 1))
      else
        passed=$((passed + 1))
      fi
      continue
    fi
    read -r t f d < <(sed -n 's/.*<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="\([0-9]*\)".*/\1 \2 \3/p' "$report" | head -n 1)
    s=$(grep -c 'result="skipped"' "$report" || true)
    t=${t:-0} f=${f:-0} d=${d:-0}
    passed=$((passed + t - f - d - s))
    failed=$((failed + f))
    skipped=$((skipped + d + s))
    if [[ $entryFailed -eq 1 && $f -eq 0 ]]; then
      echo "test: $phase: $name failed after its test cases passed (see its output above)" >&2
      failed=$((failed + 1))
    fi
  done <<<"$names"
  if [[ -z "$names" ]]; then
    echo "test: $phase: no tests found in $dir" >&2
    failed=$((failed + 1))
  fi
  tally_add "$phase" "$passed" "$failed" "$skipped"
  [[ $rc -eq 0 && $failed -eq 0 ]]
}

# Prints the closing line; returns non-zero when any case failed (or nothing was counted).
tally_summary() {
  local passed=0 failed=0 skipped=0 phase p f s
  if [[ -f "${TRELVOX_TALLY:-}" ]]; then
    while read -r phase p f s; do
      passed=$((passed + p))
      failed=$((failed + f))
      skipped=$((skipped + s))
    done <"$TRELVOX_TALLY"
  fi
  if [[ "${TRELVOX_TALLY_OWNER:-}" == "$$" ]]; then rm -f "$TRELVOX_TALLY"; fi
  local line="$passed passed, $failed failed"
  [[ $skipped -gt 0 ]] && line+=", $skipped skipped"
  echo "$line"
  [[ $failed -eq 0 && $passed -gt 0 ]]
}
