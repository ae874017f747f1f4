// A picture of the position shown, to keep or share: the board's own
// drawing with its coordinates and move numbers, turned as the view shows
// it, as an SVG file or a PNG drawn from it on a canvas.
import { drawBoard, viewOf } from "./draw.js";

const SVG = "http://www.w3.org/2000/svg";
const PNG_SIDE = 1280;

// The picture as SVG text: the stones numbered, the five and forbidden points
// as drawn; the engine's lines, marks and the clickable points left out.
export function pictureSvg(board) {
  const view = viewOf(board);
  if (!view) return null;
  const svg = document.createElementNS(SVG, "svg");
  drawBoard(svg, Object.assign({}, view, { numbers: !view.colours || view.numbers, clickable: false, lines: [], marks: [] }));
  const box = svg.getAttribute("viewBox").split(" ").map(Number);
  svg.setAttribute("xmlns", SVG);
  svg.setAttribute("width", box[2]);
  svg.setAttribute("height", box[3]);
  // A file has no style sheet: the page's styles its drawing relies on go inline.
  svg.setAttribute("font-family", "system-ui, 'DejaVu Sans', sans-serif");
  for (const line of svg.querySelectorAll(".forbid")) {
    line.setAttribute("stroke", "#c0262d");
    line.setAttribute("stroke-width", 2.4);
    line.setAttribute("stroke-linecap", "round");
  }
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(svg);
}

// The same picture as a PNG, PNG_SIDE pixels square.
export async function picturePng(board) {
  const text = pictureSvg(board);
  if (!text) return null;
  const url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml" }));
  try {
    const image = new Image();
    await new Promise((done, failed) => {
      image.onload = done;
      image.onerror = () => failed(new Error("The picture could not be drawn."));
      image.src = url;
    });
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = PNG_SIDE;
    canvas.getContext("2d").drawImage(image, 0, 0, PNG_SIDE, PNG_SIDE);
    return await new Promise((done) => canvas.toBlob(done, "image/png"));
  } finally {
    URL.revokeObjectURL(url);
  }
}

function download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The page's picture buttons; a failure shows through `report`.
export function wirePictureControls(board, report) {
  document.getElementById("pictureSvg").addEventListener("click", () => {
    const text = pictureSvg(board);
    if (text) download(new Blob([text], { type: "image/svg+xml" }), "quorvanta-position.svg");
  });
  document.getElementById("picturePng").addEventListener("click", () => {
    picturePng(board).then((blob) => blob && download(blob, "quorvanta-position.png"), (e) => report(e.message));
  });
}
