#!/usr/bin/env bash
# Placeholder until the namespace search test lands: nothing to run yet.
echo "namespace search test not built yet"
exit 0
