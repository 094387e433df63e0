#!/bin/bash
# Sample pictures for a person to judge: date graphs, pies, icons, legend boxes
# and bars as GIF with a PNG copy each, and index.html showing each beside the
# request that made it.
#
#   tests/pictures.sh [OUT [BUILD]]     (default: build/pictures, build)
#
# The graphs come from CGI requests of the real program, copied into OUT/run/,
# over a database built from tests/data/pictures.log (31 days of March 2001
# and 10 of April, 30 top-level pages). Images that no statistics page names
# (icons, boxes, bars) are drawn by the program's code through
# quorvel_draw_images. Exits 1 when a listed picture could not be made.
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$source_dir/build/pictures}
build=${2:-$source_dir/build}
mkdir -p "$out" && out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)
run=$out/run
rm -rf "$run" && mkdir -p "$run" || exit 1
cp "$build/quorvel" "$run/" || exit 1
export TZ=UTC
cd "$run" || exit 1

# The site: information folder, images under run/www/ served as /qimg/.
./quorvel -v 0 -pv true >/dev/null 2>&1
mkdir -p QuorvelInfo/Configs
[ -f QuorvelInfo/QuorvelPassword ] || echo 0123456789abcdef0123456789abcdef >QuorvelInfo/QuorvelPassword
sed -i -e "s|^quorvel_server_directory .*|quorvel_server_directory \"$run/www/\"|" \
  -e 's|^quorvel_server_url .*|quorvel_server_url "/qimg/"|' QuorvelInfo/QuorvelDefaultConfig
{
  cat "$source_dir/tests/data/combined-default.cfg"
  printf '\nconfig_name pics\nlff ApacheExtended\nlp "%s"\ndd "%s"\n' "$source_dir/tests/data/pictures.log" "$run/db/"
} >QuorvelInfo/Configs/pics
if ! ./quorvel -nluin true -rfcf pics -cm cd >build.out 2>&1; then
  echo "pictures: the database could not be built (see $run/build.out)" >&2
  exit 1
fi

missing=""
rows=""
# Records one picture: its GIF copied from the file, a PNG beside it, a row of index.html.
keep() {
  local name=$1 file=$2 request=$3
  if [ -n "$file" ] && [ -f "$file" ] && cp "$file" "$out/$name.gif" &&
    "$build/quorvel_gif2png" "$out/$name.gif" "$out/$name.png"; then
    rows+="<tr><td><img src=\"$name.gif\"> <img src=\"$name.png\"></td><td><b>$name</b><br><code>$request</code></td></tr>"$'\n'
  else
    missing+=" $name"
  fi
}

# A CGI GET of the query from a loopback peer; prints the page.
web() {
  QUERY_STRING=$1 HTTP_USER_AGENT=qtest/1 GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 \
    ./quorvel "$1" 2>/dev/null
}

# The file of the image a page names by that file name.
image_of() {
  local url
  url=$(grep -o "src=\"/qimg/[^\"]*/$2\"" <<<"$1" | head -n 1 | sed -e 's|^src="/qimg/||' -e 's|"$||')
  [ -n "$url" ] && echo "$run/www/$url"
}

# One graph: the request and the image file of it to keep.
graph() {
  local name=$1 query=$2 image=$3 page
  page=$(web "$query")
  keep "$name" "$(image_of "$page" "$image")" "./quorvel '$query'"
}

D="rfcf+pics+cm+vs+asv+%22graphs+of+traffic+over+time%22"
P="rfcf+pics+cm+vs+asv+%22top+pages+and+directories%22"
graph date-entries "$D" lg.gif
graph date-all-series "$D+svcg+t+svbg+t+sbcg+t+sbbg+t" lg.gif
graph date-reverse "$D+sb+reverse-chronological" rclg.gif
graph date-equation "$D+gdlge+t" lg.gif
graph date-flat "$D+u3g+f" lg.gif
graph pie-hits "$P+mpcs+8" hpc.gif
graph pie-bytes "$P+mpcs+8" bpc.gif
graph pie-visitors "$P+svpc+t+mpcs+8" vpc.gif
graph pie-one-row "$P+spbn+2,1,1,1,1,1,1,1,1,1,1,1+1" hpc.gif
graph pie-30-rows "$P+mpcs+31" hpc.gif
graph pie-flat "$P+mpcs+8+u3g+f" hpc.gif

# Icons, the legend boxes of the 20 slice colours, and a bar of 12 units,
# drawn from the unit image and as a colour ramp.
# The 46 icon names: one per pixel map of data/icons/, and two that share a picture.
all_icons="$(cd "$source_dir/data/icons" && for f in *.txt; do echo "${f%.txt}.gif"; done) host3.gif hour_of_day.gif"
drawn=$out/drawn
rm -rf "$drawn" && mkdir -p "$drawn"
boxes=$(for n in $(seq 0 19); do echo "box$n.gif"; done)
"$build/quorvel_draw_images" "$drawn/plain" "" $all_icons $boxes bar12.gif >"$out/drawn.out" 2>&1
"$build/quorvel_draw_images" "$drawn/ramp" 'bui ""' bar12.gif >>"$out/drawn.out" 2>&1
for icon in $all_icons; do keep "${icon%.gif}" "$drawn/plain/picts/$icon" "icon $icon"; done
for n in $(seq 0 19); do keep "box$n" "$drawn/plain/SharedImages/box$n.gif" "box$n.gif"; done
keep bar12 "$drawn/plain/SharedImages/bar12.gif" "bar12.gif"
keep bar12-gradient "$drawn/ramp/SharedImages/bar12.gif" "bar12.gif with bui \"\""

{
  echo "<html><head><title>Quorvel sample pictures</title></head><body>"
  echo "<h1>Quorvel sample pictures</h1><table border=1 cellspacing=0 cellpadding=4>"
  printf '%s' "$rows"
  echo "</table>"
  [ -z "$missing" ] || echo "<p>Not made:$missing</p>"
  echo "</body></html>"
} >"$out/index.html"

echo "$out/"
if [ -n "$missing" ]; then
  echo "pictures: not made:$missing" >&2
  exit 1
fi
