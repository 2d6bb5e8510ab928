# Renders a .glb or .gltf written by skp2obj in Blender, through the camera the file carries (the
# model's saved view), for comparing it with the model's own thumbnail:
#   blender -b --factory-startup --python render_glb.py -- IN.glb OUT.png WIDTH HEIGHT
import json
import math
import struct
import sys

import bpy
import numpy
from mathutils import Vector

# Debian 12's Blender imports glTF through numpy (package python3-numpy) with an alias that
# numpy 1.24 removed.
if "bool" not in numpy.__dict__:
    numpy.bool = bool


def gltf_camera(path):
    """The first camera of the file's JSON (of a .glb, its first chunk)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"glTF":
        length = struct.unpack_from("<I", data, 12)[0]
        data = data[20:20 + length]
    return json.loads(data)["cameras"][0]


args = sys.argv[sys.argv.index("--") + 1:]
source, target, width, height = args[0], args[1], int(args[2]), int(args[3])

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=source)
scene = bpy.context.scene
cameras = [o for o in scene.objects if o.type == "CAMERA"]
if not cameras:
    sys.exit("the file has no camera")
camera = cameras[0]
scene.camera = camera
# Models can be kilometres across (or far from their origin): clip by the model's own size.
corners = [o.matrix_world @ Vector(c) for o in scene.objects if o.type == "MESH" for c in o.bound_box]
reach = max([(c - camera.matrix_world.translation).length for c in corners] + [1.0])
camera.data.clip_start = reach * 1e-6
camera.data.clip_end = reach * 2
# The file's aspect ratio is the model's window; the picture takes the thumbnail's.
camera.data.sensor_fit = "VERTICAL"
if camera.data.type == "ORTHO":
    # Blender's importer spans the wider of the two extents; the vertical one is what stays.
    camera.data.ortho_scale = 2.0 * gltf_camera(source)["orthographic"]["ymag"]

sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
towards_light = (camera.matrix_world.to_3x3() @ Vector((-0.5, 0.6, 1.0))).normalized()
sun.rotation_euler = towards_light.to_track_quat("Z", "Y").to_euler()
sun.data.energy = 1.0
sun.data.angle = math.radians(2)
scene.collection.objects.link(sun)
world = bpy.data.worlds.new("world")
scene.world = world
world.use_nodes = True
world.node_tree.nodes["Background"].inputs[0].default_value = (1, 1, 1, 1)
world.node_tree.nodes["Background"].inputs[1].default_value = 0.55

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 24
scene.cycles.use_denoising = False
scene.cycles.max_bounces = 3
scene.cycles.transparent_max_bounces = 8
scene.render.film_transparent = True
scene.view_settings.view_transform = "Standard"
scene.render.resolution_x, scene.render.resolution_y = width, height
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.render.filepath = target
bpy.ops.render.render(write_still=True)
