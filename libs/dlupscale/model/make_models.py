"""Writes the upscaler's network and the echo network used by the tests.

upscaler: modelInput [1,1,1,H,W] -> reshape to [1,1,H,W] -> space-to-depth 2
          -> 3x3 conv (4 -> 16) -> ReLU -> 3x3 conv (16 -> 4) -> depth-to-space 2
          -> reshape back, added to the input (a small sharpening residual).
          "iso" [1,1,1] joins the sum with weight 0.
echo:     output = modelInput + iso (broadcast): with ISO 0 it passes the luma
          through unchanged, with a zero input it hands back the ISO element.

Weights come from a fixed seed, so every build writes the same bytes.
Usage: make_models.py <upscaler.onnx> <echo.onnx>
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HEIGHT, WIDTH = 1480, 1680
HIDDEN = 16
OPSET = 11


def tensor(name, array):
    return numpy_helper.from_array(np.ascontiguousarray(array, dtype=np.float32), name)


def shape(name, values):
    return numpy_helper.from_array(np.array(values, dtype=np.int64), name)


def io():
    inputs = [
        helper.make_tensor_value_info("modelInput", TensorProto.FLOAT, [1, 1, 1, HEIGHT, WIDTH]),
        helper.make_tensor_value_info("iso", TensorProto.FLOAT, [1, 1, 1]),
    ]
    outputs = [helper.make_tensor_value_info("modelOutput", TensorProto.FLOAT, [1, 1, 1, HEIGHT, WIDTH])]
    return inputs, outputs


def save(graph, path):
    model = helper.make_model(graph, producer_name="halvista-dlupscale",
                              opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    with open(path, "wb") as f:
        f.write(model.SerializeToString())


def upscaler(path):
    rng = np.random.default_rng(20240611)
    # Small weights: the residual stays a light touch on the bicubic luma.
    w1 = rng.normal(0.0, 0.05, size=(HIDDEN, 4, 3, 3))
    b1 = rng.normal(0.0, 0.01, size=(HIDDEN,))
    w2 = rng.normal(0.0, 0.02, size=(4, HIDDEN, 3, 3))
    b2 = np.zeros((4,))
    inputs, outputs = io()
    init = [
        shape("shape4", [1, 1, HEIGHT, WIDTH]),
        shape("shape5", [1, 1, 1, HEIGHT, WIDTH]),
        tensor("w1", w1), tensor("b1", b1), tensor("w2", w2), tensor("b2", b2),
        tensor("isoWeight", np.zeros((1,))),
    ]
    nodes = [
        helper.make_node("Reshape", ["modelInput", "shape4"], ["x4"]),
        helper.make_node("SpaceToDepth", ["x4"], ["s2d"], blocksize=2),
        helper.make_node("Conv", ["s2d", "w1", "b1"], ["c1"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
        helper.make_node("Relu", ["c1"], ["r1"]),
        helper.make_node("Conv", ["r1", "w2", "b2"], ["c2"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
        helper.make_node("DepthToSpace", ["c2"], ["d2s"], blocksize=2, mode="DCR"),
        helper.make_node("Mul", ["iso", "isoWeight"], ["isoTerm"]),
        helper.make_node("Reshape", ["d2s", "shape5"], ["residual"]),
        helper.make_node("Add", ["modelInput", "residual"], ["sharpened"]),
        helper.make_node("Add", ["sharpened", "isoTerm"], ["modelOutput"]),
    ]
    save(helper.make_graph(nodes, "dlupscale", inputs, outputs, init), path)


def echo(path):
    inputs, outputs = io()
    nodes = [helper.make_node("Add", ["modelInput", "iso"], ["modelOutput"])]
    save(helper.make_graph(nodes, "dlupscale_echo", inputs, outputs, []), path)


if __name__ == "__main__":
    upscaler(sys.argv[1])
    echo(sys.argv[2])
