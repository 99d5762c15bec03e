"""The module's face: its functions, their conversions and messages, pointer objects and proxies."""
import ctypes
import weakref

import peer
from support import AlphaBlender, CImageBuffer, IImageBuffer, Picture, PyBitmap, TestCase, qz

FUNCTIONS = """
    new_PyBitmap delete_PyBitmap PyBitmap_Close PyBitmap_Clone PyBitmap_Load PyBitmap_LoadFromBuffer
    PyBitmap_LoadFromRGBPixelBuffer PyBitmap_LoadFromARGBPixelBuffer PyBitmap_LoadImageByDCRaw
    PyBitmap_LoadImageByDCRaw2 PyBitmap_LoadFromURL PyBitmap_GetSize PyBitmap_GetResolution PyBitmap_Decode
    PyBitmap_GetMetaData PyBitmap_GetBasicMetaData PyBitmap_EncodeThumb PyBitmap_EncodeThumbs PyBitmap_GetStereoType
    PyBitmap_Save PyBitmap_Rotate PyBitmap_RotateExif PyBitmap_Resize PyBitmap_Crop PyBitmap_PerformGaussianBlur
    PyBitmap_BlendMaskImage PyBitmap_GetImageBuffer PyBitmap_swigregister BitmapProcesureBase_SaveResultBitmap
    new_BitmapProcesureBase delete_BitmapProcesureBase BitmapProcesureBase_swigregister new_AlphaBlender
    AlphaBlender_BlendingAlphaMask delete_AlphaBlender AlphaBlender_swigregister new_RokuCoverArtGenerator
    RokuCoverArtGenerator_Generate delete_RokuCoverArtGenerator RokuCoverArtGenerator_swigregister
    LoadImageBufferFromString LoadImageBufferFromStringScaled LoadImageBufferScaled LoadImageBufferScaledGDIFirst
    CreateColoredImageBuffer GetVistaShieldIcon QueryImageBufferSize LoadFileDataAsString LoadImageFromByteString
    SaveImageWithExifFromBuffer SaveImageWithExifFromFile SetBitmapExif GetEncoderClsid aligned_malloc aligned_free
    IImageBuffer_AddRef IImageBuffer_Release IImageBuffer_Lock IImageBuffer_Unlock IImageBuffer_GetWidth
    IImageBuffer_GetHeight IImageBuffer_GetBytesPerPixel delete_IImageBuffer IImageBuffer_swigregister
    new_CImageBuffer delete_CImageBuffer CImageBuffer_AddRef CImageBuffer_Release CImageBuffer_Allocate
    CImageBuffer_Lock CImageBuffer_Unlock CImageBuffer_GetWidth CImageBuffer_GetHeight CImageBuffer_GetBytesPerPixel
    CImageBuffer_swigregister CreateImageBuffer
""".split()


class Functions(TestCase):
    def test_the_module_holds_its_functions_and_nothing_else(self):
        self.assertItemsEqual([name for name in vars(qz) if not name.startswith('__')], FUNCTIONS)

    def test_35_functions_refuse_keywords(self):
        def refuses_keywords(name):
            with self.assertRaises(TypeError) as caught:
                getattr(qz, name)(nonsense=1)
            return 'takes no keyword arguments' in str(caught.exception)
        self.assertEqual(len(filter(refuses_keywords, FUNCTIONS)), 35)

    def test_keywords_are_the_native_names(self):
        bitmap = PyBitmap()
        self.assertEqual(qz.PyBitmap_LoadFromARGBPixelBuffer(buffer='abcd', nHeight=1, nWidth=1, self=bitmap), 1)
        self.assertEqual(bitmap.Decode(nMaxWidth=0, nMaxHeight=0L, bAutoTone=False), (1, 1, 'abcd'))
        self.assertTrue(bitmap.EncodeThumb(nMaxWidth=1, nMaxHeight=1, nOrgWidth=0, nOrgHeight=0, cutBorlder=1,
                                           bWriteExif=False, bClearExifOri=1L, ulQuality=2 ** 32 - 1))

    def test_wrong_arguments(self):
        bitmap, blender, image = PyBitmap(), AlphaBlender('', 0, 0), CImageBuffer()
        slot = peer.void_pointer_pointer(1)
        for name, arguments, error, number, type_name in [
            ('PyBitmap_Rotate', (bitmap, 1.5), TypeError, 2, 'int'),
            ('PyBitmap_Rotate', (bitmap, 2 ** 31), TypeError, 2, 'int'),
            ('PyBitmap_Rotate', (image, 1), TypeError, 1, 'PyBitmap *'),
            ('PyBitmap_Rotate', (None, 1), ValueError, 1, 'PyBitmap *'),
            ('PyBitmap_Load', (None, u'a'), ValueError, 1, 'PyBitmap *'),
            ('PyBitmap_Decode', (bitmap, 0, 0, 'yes'), TypeError, 4, 'BOOL'),
            ('PyBitmap_LoadFromBuffer', (bitmap, u'text'), TypeError, 2, 'char *'),
            ('PyBitmap_LoadFromBuffer', (bitmap, '', 0.5), TypeError, 4, 'bool'),
            ('PyBitmap_LoadFromBuffer', (bitmap, '', True, None), TypeError, 5, 'int'),
            ('PyBitmap_Save', (bitmap, u'a', u'jpg'), TypeError, 3, 'char const *'),
            ('PyBitmap_EncodeThumb', (bitmap, 1, 1, 0, 0, 0, 0, 0, -1), OverflowError, 9, 'ULONG'),
            ('PyBitmap_PerformGaussianBlur', (bitmap, 10 ** 400), TypeError, 2, 'double'),
            ('AlphaBlender_BlendingAlphaMask', (blender, '', 0, 2, 1e39), OverflowError, 5, 'float'),
            ('BitmapProcesureBase_SaveResultBitmap', (bitmap, u'a'), TypeError, 1, 'BitmapProcesureBase *'),
            ('CreateColoredImageBuffer', (2, 2, 256, 0, 0, 0), OverflowError, 3, 'unsigned char'),
            ('CreateImageBuffer', (-1L, 1), TypeError, 1, 'unsigned int'),
            ('CImageBuffer_Allocate', (image, 1, 2 ** 32), TypeError, 3, 'uint'),
            ('IImageBuffer_Lock', (image, None, None, None), ValueError, 2, 'void *&'),
            ('CImageBuffer_Lock', (image, slot, slot, None), TypeError, 3, 'uint &'),
            ('LoadImageBufferFromStringScaled', ('', 1, ''), TypeError, 4, 'int'),
            ('SetBitmapExif', (bitmap, {}, False, 0, 0), TypeError, 1, 'Gdiplus::Bitmap *'),
            ('aligned_free', (5,), TypeError, 1, 'void *'),
        ]:
            with self.assertRaises(error) as caught:
                getattr(qz, name)(*arguments)
            self.assertEqual(str(caught.exception), "%sin method '%s', argument %d of type '%s'" % (
                'invalid null reference ' if error is ValueError else '', name, number, type_name))

    def test_count_and_text_errors(self):
        self.assertRaisesRegexp(TypeError, r'^new_PyBitmap\(\) takes exactly 0', qz.new_PyBitmap, 1)
        self.assertRaisesRegexp(TypeError, r'^swigregister\(\) takes exactly 1', qz.PyBitmap_swigregister)
        self.assertRaisesRegexp(TypeError, '^Unicode string expected$', PyBitmap().Load, 'a.jpg')
        self.assertRaisesRegexp(TypeError, '^Unicode string expected$', qz.LoadFileDataAsString, None)

    def test_overloads_that_do_not_fit(self):
        load = (r"^Wrong number of arguments for overloaded function 'PyBitmap_Load'.\n  \S.*\n"
                r"    Load\(WCHAR const \*,bool,bool,int\)\n    Load\(WCHAR const \*,WCHAR const \*,bool,bool,int\)\n$")
        for arguments in [(), (5,), (u'a', 0.5), (u'a', True, True, 0, 0)]:
            self.assertRaisesRegexp(NotImplementedError, load, PyBitmap().Load, *arguments)
        self.assertRaisesRegexp(NotImplementedError, r'\n    EncodeThumbs\(\)\n    EncodeThumbs\(PyObject \*\)\n$',
                                PyBitmap().EncodeThumbs, [], [])


class Pointers(TestCase):
    def test_pointer_object(self):
        pointer, other = qz.new_PyBitmap(), qz.new_CImageBuffer()
        self.assertEqual(type(pointer).__name__, 'PySwigObject')
        self.assertEqual([pointer.own(False), pointer.own(), pointer.acquire(), pointer.own()],
                         [True, False, None, True])
        address = int(pointer)
        self.assertEqual((long(pointer), hex(pointer), oct(pointer)), (address, hex(address), oct(address)))
        self.assertEqual(cmp(pointer, other), cmp(address, int(other)))

        self.assertIsNone(pointer.next())
        pointer.append(other)
        self.assertIs(pointer.next(), other)
        self.assertEqual(repr(pointer), "<PySwigObject of type 'PyBitmap *' at 0x%x><PySwigObject of type "
                                        "'CImageBuffer *' at 0x%x>" % (address, int(other)))
        self.assertEqual(qz.IImageBuffer_GetWidth(pointer), 0)
        self.assertRaises(ValueError, other.append, pointer)
        qz.delete_PyBitmap(pointer)
        self.assertRegexpMatches(repr(pointer), r"^<PySwigObject of type 'PyBitmap \*' at 0x0><")

    def test_ways_to_reach_the_pointer(self):
        class Classic:
            pass

        class Slotted(object):
            __slots__ = ['this']

        bitmap = Picture.flat(2, 1, (0, 0, 0, 0)).bitmap()
        classic, slotted = Classic(), Slotted()
        classic.this = slotted.this = bitmap.this
        for holder in (bitmap.this, classic, slotted, weakref.proxy(bitmap)):
            self.assertEqual(qz.PyBitmap_GetSize(holder), (2, 1))
        impostor = type('PySwigObject', (object,), {'__slots__': list('abcde')})()
        for holder in (Classic(), Slotted(), weakref.proxy(Classic()), impostor):
            self.assertRaises(TypeError, qz.PyBitmap_GetSize, holder)

    def test_pointers_of_another_module_pass(self):
        pixels = ctypes.create_string_buffer('abcd')
        bitmap = PyBitmap()
        self.assertEqual(bitmap.LoadFromARGBPixelBuffer(1, 1, peer.char_pointer(ctypes.addressof(pixels))), 1)
        self.assertEqual(bitmap.Decode(0, 0), (1, 1, 'abcd'))

    def test_results_are_proxies_that_own_or_do_not(self):
        owned, borrowed = qz.CreateColoredImageBuffer(1, 1, 0, 0, 0, 0), qz.CreateImageBuffer(1, 1)
        self.assertEqual([(type(b), b.this.own()) for b in (owned, borrowed)],
                         [(IImageBuffer, True), (IImageBuffer, False)])
        borrowed.Release()

    def test_a_deleted_object_is_not_followed(self):
        bitmap, image = PyBitmap(), CImageBuffer()
        qz.delete_PyBitmap(bitmap)
        self.assertFalse(bitmap.this.own())
        self.assertEqual(image.Release(), 0)
        self.assertRaises(ValueError, bitmap.GetSize)
        self.assertRaises(ValueError, image.GetWidth)
        self.assertEqual([qz.delete_PyBitmap(bitmap), qz.delete_PyBitmap(None)], [None, None])


class Lifetimes(TestCase):
    def test_classic_proxy_class_and_its_destroy_function(self):
        out, _ = self.run_python("""if 1:
            import _QZImage as qz
            def destroy(pointer):
                print 'destroy', pointer.own()
                qz.delete_IImageBuffer(pointer)
            class Buffer:
                __swig_destroy__ = staticmethod(destroy)
                def __init__(self): raise AssertionError
            qz.IImageBuffer_swigregister(Buffer)
            print qz.CreateColoredImageBuffer(1, 1, 0, 0, 0, 0).__class__.__name__""")
        self.assertEqual(out, 'destroy False\nBuffer\n')

    def test_an_owned_object_without_a_proxy_class_reports_its_leak(self):
        out, _ = self.run_python('import _QZImage; _QZImage.new_PyBitmap()')
        self.assertRegexpMatches(out, r"^.*leak.*'PyBitmap \*'.*no destructor found.*\n$")

    def test_the_interpreter_exits_quietly_with_objects_alive(self):
        self.assertEqual(self.run_python("""if 1:
            import os, sys
            from support import CImageBuffer, Picture, PyBitmap
            sys.kept = os.kept = __builtins__.kept = [Picture.flat(1, 1, 'abcd').bitmap(), CImageBuffer()]
            ring = [PyBitmap()]
            ring.append(ring)"""), ('', ''))

    def test_the_table_of_another_runtime_is_left_alone(self):
        out, _ = self.run_python("""if 1:
            import imp, sys
            foreign = sys.modules['swig_runtime_data3'] = imp.new_module('swig_runtime_data3')
            foreign.type_pointer = 'theirs'
            import support
            print support.PyBitmap().GetSize(), foreign.type_pointer""")
        self.assertEqual(out, '(0, 0) theirs\n')
