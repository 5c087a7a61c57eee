# Sourced by scripts/test and scripts/run: installs whichever packages of packages.txt are missing.

velmora_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$(dirname "${BASH_SOURCE[0]}")/../packages.txt"
}

# One apt-get update and one install, and neither when everything is already there: apt takes
# a minute and a half even warm, and the test loop should not pay that on every run.
velmora_install_packages() {
    local -a missing=()
    local pkg status
    while read -r pkg; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
        [[ "$status" == installed ]] || missing+=("$pkg")
    done < <(velmora_packages)
    ((${#missing[@]} == 0)) && return 0

    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}
